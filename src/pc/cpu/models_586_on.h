// The catalogue's Pentium-class and later parts, in the Processor enum's order; their CPUID
// answers are those of one real part of each model. Internal to the catalogue.
#pragma once

#include "pc/cpu/processor_models.h"

namespace vx::pc::models {

// Assembles the catalogue rows for these parts at compile time, each from a base made by Part586,
// a set of CPUID answers and a division factor. The vendor functions Intel, Amd and Centaur fill
// in what a maker's parts share. Functions for single parts start from one of them and then set
// the fields it has no parameter for, so those assignments have to come after the call. PairTable
// instead works on a finished model and has to be the outermost call.
inline constexpr std::uint32_t kP6Factor = 27597, kP8Factor = 12409, kK5Factor = 25040,
                               kK5Model2Factor = 35526, kK6Factor = 15570, kAthlonFactor = 28352,
                               kWinChipC6Factor = 14592, kWinChipFactor = 15570,
                               kRiseFactor = 15570, kPentiumFactor = 30976;

// Level 2 of the P6 family: TLB and first-level descriptors, then the second-level cache's.
constexpr std::array<std::uint32_t, 4> P6Caches(std::uint8_t l2) {
  // The constant's low byte is zero, so the OR simply drops the second-level descriptor in: 0x43
  // gives 0x0C040843 and 0x41 gives 0x0C040841.
  return {0x03020101, 0, 0, 0x0C040800u | l2};
}

// Rows that pass no caches get four zero words, and a brand of 0.
constexpr CpuidInfo Intel(std::uint32_t max, std::uint32_t signature, std::uint32_t features,
                          std::uint32_t brand = 0, std::array<std::uint32_t, 4> caches = {}) {
  // The initializer goes by position and wants brand before features, the reverse of the parameter
  // order. Both are 32-bit numbers, so a swap would compile without complaint.
  CpuidInfo info{max, "GenuineIntel", signature, brand, features};
  info.cache_descriptors = caches;
  return info;
}

// The highest basic level is fixed at 1. A max_extended of 0, as the K5-SSA5 row passes, goes with
// empty extended features and an empty brand string.
constexpr CpuidInfo Amd(std::uint32_t signature, std::uint32_t features, std::uint32_t max_extended,
                        std::uint32_t extended_features, std::string_view brand) {
  CpuidInfo info{1, "AuthenticAMD", signature, 0, features};
  info.max_extended = max_extended;
  // The extended signature starts as a copy of the basic one; a part where they differ overwrites
  // it afterwards, as Athlon does.
  info.extended_signature = signature;
  info.extended_features = extended_features;
  info.brand_string = brand;
  return info;
}

// Both signature fields get the same value, and the basic feature set is the same for each part
// built here.
constexpr CpuidInfo Centaur(std::uint32_t signature, std::uint32_t max_extended,
                            std::string_view brand) {
  CpuidInfo info{1, "CentaurHauls", signature, 0, kFpu | kDe | kTsc | kMsr | kCx8 | kMmx};
  info.centaur_level = true;
  info.max_extended = max_extended;
  info.extended_signature = signature;
  // The extended features follow from max_extended: the WinChip C6 row passes 0 and gets none,
  // while the two later WinChips pass 0x80000005 and get 3DNow and MMX.
  info.extended_features = max_extended != 0 ? k3DNow | kMmx : 0;
  info.brand_string = brand;
  return info;
}

// Differs from the plain P5 row in its signature and in this extra flag, which Intel has no
// parameter for.
constexpr CpuidInfo EarlyStep() {
  CpuidInfo info = Intel(1, 0x00000501, kPentiumFeatures);
  info.level0_signature = true;
  return info;
}

// The highest level is 3 because that is the CPUID level which returns the serial number announced
// by kPsn. Lowering it would leave the feature bit pointing at a level the part does not report.
constexpr CpuidInfo Katmai() {
  CpuidInfo info =
      Intel(3, 0x00000672, kP6Features | kMmx | kFxsr | kSse | kPat | kPse36 | kPsn | kSep, 0,
            P6Caches(0x43));
  // A constant, so a guest reads the same serial number on each run.
  info.serial_low = 0x0000A3F1'0019C60Bull;
  return info;
}

// The feature word is written out as a literal here, so a change to kP6Features does not reach
// this part.
constexpr CpuidInfo Willamette() {
  CpuidInfo info = Intel(2, 0x00000F12, 0x3FEBFBFF, 0x00010808, {0x665B5001, 0, 0, 0x007A7000});
  // The brand string is read through levels 0x80000002 to 0x80000004, 16 bytes each, so the
  // maximum must reach the last of them. The leading spaces of the string belong to the answer.
  info.max_extended = 0x80000004;
  info.brand_string = "              Intel(R) Pentium(R) 4 CPU 1500MHz";
  return info;
}

// The maximum of 0x80000006 covers levels 0x80000005 and 0x80000006, where AMD parts report the
// first-level and second-level caches filled in below.
constexpr CpuidInfo Athlon() {
  CpuidInfo info = Amd(0x00000621, kP6Features | kMmx | kFxsr | kPat | kPse36, 0x80000006,
                       0xC1C3F9FF, "AMD Athlon(tm) Processor");
  // Has to follow the call to Amd, which has just stored the basic signature 0x621 here as well.
  info.extended_signature = 0x00000721;
  info.l1_data = 0x40020140;
  info.l1_code = 0x40020140;
  info.l2 = 0x02004200;
  return info;
}

// The extended features repeat the basic ones and add 3DNow and bit 11; a basic feature added to
// one list has to be added to the other by hand.
constexpr CpuidInfo K6III() {
  CpuidInfo info =
      Amd(0x00000591, kPentiumFeatures | kPge | kMmx, 0x80000006,
          kPentiumFeatures | kPge | kMmx | k3DNow | (1u << 11), "AMD-K6(tm) 3D+ Processor");
  info.l1_data = 0x02002020;
  info.l1_code = 0x02002020;
  info.l2 = 0x01004220;
  return info;
}

// Takes a copy, so the argument is untouched. Zero replaces whatever Part586 made of the factor
// and leaves the pair to the timing table, as PentiumP54C does.
constexpr ProcessorModel PairTable(ProcessorModel model) {
  model.div_pair_256ths = 0;
  return model;
}

// The size is deduced from the rows, so a forgotten or misplaced row is not caught here. The four
// Pentium rows at the top go through PairTable; from the Pentium Pro on, the factor given to
// Part586 stands. The mP6 has no vendor function and spells out its CpuidInfo by position, with
// brand before features again.
inline constexpr std::array kModels586On = {
    PairTable(Part586(Processor::kPentiumP5, "P5", Intel(1, 0x00000513, kPentiumFeatures),
                      kPentiumFactor)),
    PairTable(Part586(Processor::kPentiumAStep, "P5-A", EarlyStep(), kPentiumFactor)),
    PairTable(Part586(Processor::kPentiumMmx, "PentiumMMX",
                      Intel(1, 0x00000543, kPentiumFeatures | kMmx), kPentiumFactor)),
    PairTable(Part586(Processor::kPentiumOverDrive, "PentiumOverDrive",
                      Intel(1, 0x00001531, kPentiumFeatures), kPentiumFactor)),
    Part586(Processor::kPentiumPro, "PentiumPro",
            Intel(2, 0x00000619, kP6Features | kSep, 0, {0x03020101, 0, 0, 0x06040A42}), kP6Factor),
    Part586(
        Processor::kPentiumII, "PentiumII",
        Intel(2, 0x00000652, kP6Features | kMmx | kFxsr | kPat | kPse36 | kSep, 0, P6Caches(0x43)),
        kP6Factor),
    Part586(
        Processor::kCeleronA, "CeleronA",
        Intel(2, 0x00000665, kP6Features | kMmx | kFxsr | kPat | kPse36 | kSep, 0, P6Caches(0x41)),
        kP6Factor),
    Part586(Processor::kPentiumIII, "PentiumIII", Katmai(), kP6Factor),
    Part586(Processor::kPentiumIIIE, "PentiumIIIE",
            Intel(2, 0x00000683, kP6Features | kMmx | kFxsr | kSse | kPat | kPse36 | kSep, 2,
                  P6Caches(0x82)),
            kP6Factor),
    Part586(Processor::kPentium4, "Pentium4", Willamette(), kP8Factor),
    Part586(Processor::kItanium, "Itanium", Intel(1, 0x00000700, kFpu | kTsc | kCx8 | kCmov),
            kP8Factor),
    Part586(Processor::kK5Ssa5, "K5-SSA5", Amd(0x00000501, kPentiumFeatures | kApic, 0, 0, ""),
            kK5Factor),
    Part586(Processor::kK5, "K5",
            Amd(0x00000514, kPentiumFeatures | kPge, 0x80000005, kPentiumFeatures | kPge,
                "AMD-K5(tm) Processor"),
            kK5Factor),
    Part586(Processor::kK5Model2, "K5-PR166",
            Amd(0x00000524, kPentiumFeatures | kPge, 0x80000005, kPentiumFeatures | kPge,
                "AMD-K5(tm) Processor"),
            kK5Model2Factor),
    Part586(Processor::kK6, "K6",
            Amd(0x00000562, kPentiumFeatures | kMmx, 0x80000005,
                kPentiumFeatures | kMmx | (1u << 10), "AMD-K6tm w/ multimedia extensions"),
            kK6Factor),
    Part586(Processor::kK6_2, "K6-2",
            Amd(0x0000058C, kPentiumFeatures | kPge | kMmx, 0x80000005,
                kPentiumFeatures | kPge | kMmx | k3DNow | (1u << 11), "AMD-K6(tm) 3D processor"),
            kK6Factor),
    Part586(Processor::kK6_III, "K6-III", K6III(), kK6Factor),
    Part586(Processor::kAthlon, "Athlon", Athlon(), kAthlonFactor),
    Part586(Processor::kWinChipC6, "WinChipC6", Centaur(0x00000541, 0, ""), kWinChipC6Factor),
    Part586(Processor::kWinChip2, "WinChip2", Centaur(0x00000580, 0x80000005, "IDT WinChip 2-3D"),
            kWinChipFactor),
    Part586(Processor::kWinChip3, "WinChip3", Centaur(0x00000591, 0x80000005, "IDT WinChip 3"),
            kWinChipFactor),
    Part586(Processor::kRiseMP6, "mP6",
            {1, "RiseRiseRise", 0x00000502, 0, kFpu | kDe | kPse | kTsc | kCx8 | kMmx},
            kRiseFactor),
};

}  // namespace vx::pc::models
