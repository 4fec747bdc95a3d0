// MOVS, CMPS, SCAS, LODS, STOS, INS and OUTS, single and repeated. A repeated instruction
// stops between iterations when an interrupt is waiting or the run's time is up, with IP
// back at its first prefix so that it continues when it is executed again.
#include "pc/cpu/alu.h"
#include "pc/cpu/executor.h"

namespace vx::pc {

namespace {

enum class StringKind : std::uint8_t { kMovs, kCmps, kStos, kLods, kScas, kIns, kOuts };

StringKind KindOf(std::uint8_t opcode) {
  switch (opcode & 0xFE) {
    case 0xA4:
      return StringKind::kMovs;
    case 0xA6:
      return StringKind::kCmps;
    case 0xAA:
      return StringKind::kStos;
    case 0xAC:
      return StringKind::kLods;
    case 0xAE:
      return StringKind::kScas;
    case 0x6C:
      return StringKind::kIns;
    default:
      return StringKind::kOuts;
  }
}

}  // namespace

void Executor::StringOp(bool resumed) {
  const std::uint16_t start_ip = StartIp();
  const StringKind kind = KindOf(in_->opcode);
  const unsigned size = (in_->opcode & 1) == 0 ? 1 : in_->operand32 ? 4 : 2;
  const std::uint16_t step = std::uint16_t((s_.flags & kDirectionFlag) ? -int(size) : int(size));
  const std::uint32_t source_base = SegBase(SegmentOr(kDs));
  const std::uint32_t es_base = SegBase(kEs);

  auto load = [&](std::uint32_t base, std::uint16_t offset) -> std::uint32_t {
    if (size == 1) return Load<std::uint8_t>(base, offset);
    if (size == 2) return Load<std::uint16_t>(base, offset);
    return Load<std::uint32_t>(base, offset);
  };
  auto store = [&](std::uint32_t base, std::uint16_t offset, std::uint32_t value) {
    if (size == 1) {
      Store<std::uint8_t>(base, offset, value);
    } else if (size == 2) {
      Store<std::uint16_t>(base, offset, value);
    } else {
      Store<std::uint32_t>(base, offset, value);
    }
  };
  auto compare = [&](std::uint32_t a, std::uint32_t b) {
    const alu::Result r = size == 1   ? alu::Sub<std::uint8_t>(a, b, 0)
                          : size == 2 ? alu::Sub<std::uint16_t>(a, b, 0)
                                      : alu::Sub<std::uint32_t>(a, b, 0);
    SetArith(r.flags);
  };
  auto accumulator = [&]() -> std::uint32_t {
    return size == 1 ? R8(0) : size == 2 ? s_.ax() : s_.gpr[kEax];
  };
  // One iteration.
  auto iterate = [&]() {
    switch (kind) {
      case StringKind::kMovs:
        store(es_base, s_.di(), load(source_base, s_.si()));
        s_.set_si(std::uint16_t(s_.si() + step));
        s_.set_di(std::uint16_t(s_.di() + step));
        break;
      case StringKind::kCmps: {
        const std::uint32_t a = load(source_base, s_.si());
        const std::uint32_t b = load(es_base, s_.di());
        compare(a, b);
        s_.set_si(std::uint16_t(s_.si() + step));
        s_.set_di(std::uint16_t(s_.di() + step));
        break;
      }
      case StringKind::kStos:
        store(es_base, s_.di(), accumulator());
        s_.set_di(std::uint16_t(s_.di() + step));
        break;
      case StringKind::kLods: {
        const std::uint32_t v = load(source_base, s_.si());
        if (size == 1) {
          SetR8(0, std::uint8_t(v));
        } else if (size == 2) {
          s_.set_ax(std::uint16_t(v));
        } else {
          s_.gpr[kEax] = v;
        }
        s_.set_si(std::uint16_t(s_.si() + step));
        break;
      }
      case StringKind::kScas:
        compare(accumulator(), load(es_base, s_.di()));
        s_.set_di(std::uint16_t(s_.di() + step));
        break;
      case StringKind::kIns: {
        const std::uint32_t v = size == 1 ? c_.io_.In8(s_.dx()) : c_.io_.In16(s_.dx());
        store(es_base, s_.di(), v);
        s_.set_di(std::uint16_t(s_.di() + step));
        break;
      }
      case StringKind::kOuts: {
        const std::uint32_t v = load(source_base, s_.si());
        if (size == 1) {
          c_.io_.Out8(s_.dx(), std::uint8_t(v));
        } else {
          c_.io_.Out16(s_.dx(), std::uint16_t(v));
        }
        s_.set_si(std::uint16_t(s_.si() + step));
        break;
      }
    }
  };

  std::uint32_t single = 0, per = 0;
  switch (kind) {
    case StringKind::kMovs:
      single = t_.movs, per = t_.rep_movs;
      break;
    case StringKind::kCmps:
      single = t_.cmps, per = t_.rep_cmps;
      break;
    case StringKind::kStos:
      single = t_.stos, per = t_.rep_stos;
      break;
    case StringKind::kLods:
      single = t_.lods, per = t_.rep_lods;
      break;
    case StringKind::kScas:
      single = t_.scas, per = t_.rep_scas;
      break;
    case StringKind::kIns:
      single = t_.ins, per = t_.rep_ins;
      break;
    case StringKind::kOuts:
      single = t_.outs, per = t_.rep_outs;
      break;
  }

  if (in_->rep == 0) {
    Clk(single);
    iterate();
    return;
  }
  const bool compares = kind == StringKind::kCmps || kind == StringKind::kScas;
  const std::uint32_t linear = (SegBase(kCs) + start_ip) & kMask;
  if (!resumed) Clk(t_.rep_setup);
  HiddenState& hidden = c_.hidden_;
  hidden.rep_paused = false;
  while (s_.cx() != 0) {
    Clk(per);
    iterate();
    s_.set_cx(std::uint16_t(s_.cx() - 1));
    if (compares) {
      const bool zero = (s_.flags & kZeroFlag) != 0;
      if ((in_->rep == 0xF3 && !zero) || (in_->rep == 0xF2 && zero)) break;
    }
    if (s_.cx() == 0) break;
    const bool interrupt = InterruptWaiting();
    if (interrupt || c_.cycles_ >= c_.limit_) {
      s_.ip = start_ip;
      hidden.rep_paused = true;
      hidden.rep_paused_at = linear;
      hidden.rep_nmos_ip = std::uint16_t(start_ip + in_->prefix_count - 1);
      --c_.instructions_;  // counted once, when it completes
      if (interrupt) {
        hidden.next_linear = linear;
      } else {
        // The queue stays as it is, past the instruction.
        hidden.rep_resume = true;
        hidden.rep_instruction = *in_;
        c_.UpdateAttention();
      }
      return;
    }
  }
}

}  // namespace vx::pc
