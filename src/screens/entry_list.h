// Either ordered collection as the screens see it: a count and the entry at an index. The
// browser and the editor work on whichever collection the menu passes (Systems in speed order,
// ByName in name order) and tell the database which one an index refers to.
#pragma once

#include "database/collection.h"
#include "database/database.h"
#include "database/system_entry.h"

namespace vx::screens {

class EntryList {
 public:
  EntryList(const database::Systems& systems) : systems_(&systems) {}
  EntryList(const database::ByName& by_name) : by_name_(&by_name) {}

  int Count() const { return systems_ ? systems_->Count() : by_name_->Count(); }
  database::SystemEntry& At(int index) const {
    return systems_ ? systems_->At(index) : by_name_->At(index);
  }
  database::CollectionId id() const {
    return systems_ ? database::CollectionId::kSystems : database::CollectionId::kByName;
  }

 private:
  const database::Systems* systems_ = nullptr;
  const database::ByName* by_name_ = nullptr;
};

}  // namespace vx::screens
