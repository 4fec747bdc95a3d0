// The machine's DMA controllers, the DRAM refresh, and the processor's I/O cycles, before
// which the refresh catches up for the devices they reach.
#include "pc/machine.h"

namespace vx::pc {
namespace {

constexpr std::uint64_t kNanosecondHz = 1'000'000'000;

DramRefresh::BoardTiming BoardTimingOf(const MemoryProfile& memory) {
  DramRefresh::BoardTiming timing;
  if (memory.refresh_interval_ns) {
    timing.interval_ticks = *memory.refresh_interval_ns;
    timing.interval_hz = kNanosecondHz;
  }
  if (memory.refresh_hold_ns) {
    timing.hold_numerator = *memory.refresh_hold_ns;
    timing.hold_denominator = kNanosecondHz;
  } else {
    timing.hold_numerator = std::uint64_t{memory.refresh_per_mille} * timing.interval_ticks;
    timing.hold_denominator = 1000 * timing.interval_hz;
  }
  return timing;
}

}  // namespace

std::string Machine::AttachDma() {
  const bool at_class = IsAtClass(profile_.processor.model);
  const RefreshKind refresh = RefreshOf(profile_);
  // Boards refreshed by their own logic before the AT (the PCjr) have no DMA controller.
  if (at_class || refresh == RefreshKind::kDma) {
    dma_ = std::make_unique<I8237>();
    if (!dma_->Attach(ports_, 0x00)) return "the DMA controller's ports are taken";
    dma_pages_ = std::make_unique<DmaPageRegisters>(at_class ? DmaPageRegisters::Kind::kAt
                                                             : DmaPageRegisters::Kind::kXt);
    if (!dma_pages_->Attach(ports_)) return "the DMA page registers' ports are taken";
    // What POST leaves: the controller cleared and enabled, channels 1-3 verifying.
    dma_->Write(13, 0x00);
    dma_->Write(8, 0x00);
    for (std::uint8_t channel = 1; channel < 4; ++channel) dma_->Write(11, 0x40 | channel);
  }
  if (at_class) {
    dma_high_ = std::make_unique<I8237>(1);
    if (!dma_high_->Attach(ports_, 0xC0)) return "the second DMA controller's ports are taken";
    dma_high_->Write(13, 0x00);
    dma_high_->Write(8, 0x00);
    dma_high_->Write(11, 0xC0);  // channel 4 cascades the first controller
    dma_high_->Write(10, 0x00);
  }
  if (refresh == RefreshKind::kBoard) {
    refresh_ = std::make_unique<DramRefresh>(rate_, BoardTimingOf(profile_.memory));
    return {};
  }
  // Channel 0 reads the whole 64 KB over and over, one address per request.
  dma_->Write(11, 0x58);
  for (int i = 0; i < 2; ++i) dma_->Write(0, 0x00);
  for (int i = 0; i < 2; ++i) dma_->Write(1, 0xFF);
  dma_->Write(10, 0x00);
  DramRefresh::DmaTiming timing;
  // The AT's controllers run at half its bus clock; the PC/XT's at the processor's.
  if (at_class) timing.controller_hz = kIsaBusHz / 2;
  refresh_ = std::make_unique<DramRefresh>(rate_, timer_, *dma_, timing);
  return {};
}

void Machine::BeginIoCycle() {
  refresh_->CatchUp(cpu_->Now());
  cpu_->BusHoldChanged();
}

void Machine::EndIoWrite() {
  refresh_->Reprogrammed(cpu_->Now());
  cpu_->BusHoldChanged();
  // A write to the timer may bring its next interrupt before the end of the run under way.
  cpu_->ShortenRun(timer_.NextEvent());
}

}  // namespace vx::pc
