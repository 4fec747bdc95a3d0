// MOVS, CMPS, SCAS, LODS, STOS, INS and OUTS, single and repeated. A repeated instruction
// stops between iterations when an interrupt is waiting or the run's time is up, with IP
// back at its first prefix so that it continues when it is executed again.
#include <algorithm>
#include <cstring>

#include "pc/cpu/alu.h"
#include "pc/cpu/executor.h"

namespace vx::pc {

namespace {

StringKind KindOf(std::uint8_t opcode) {
  // By the opcode's row (6x or Ax) and its pair within the row.
  static constexpr StringKind kKinds[16] = {
      StringKind::kOuts, StringKind::kOuts, StringKind::kOuts, StringKind::kOuts,
      StringKind::kOuts, StringKind::kOuts, StringKind::kIns,  StringKind::kOuts,
      StringKind::kOuts, StringKind::kOuts, StringKind::kMovs, StringKind::kCmps,
      StringKind::kOuts, StringKind::kStos, StringKind::kLods, StringKind::kScas};
  return kKinds[(opcode >> 1 & 7) | (opcode >> 4 & 8)];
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
  // The 8086's clocks around the bus cycles (under its microcode).
  const StringTiming timing = microcoded_ ? StringTimingOf(in_->opcode) : StringTiming{};
  const bool writes = kind == StringKind::kMovs || kind == StringKind::kStos;
  auto after = [&](unsigned clocks) { writes ? EuAfterWrite(clocks) : EuAfterRead(clocks); };
  // One iteration.
  auto iterate = [&]() {
    switch (kind) {
      case StringKind::kMovs: {
        const std::uint32_t v = load(source_base, s_.si());
        if (microcoded_) EuAfterRead(timing.first_after);
        store(es_base, s_.di(), v);
        s_.set_si(std::uint16_t(s_.si() + step));
        s_.set_di(std::uint16_t(s_.di() + step));
        break;
      }
      case StringKind::kCmps: {
        const std::uint32_t a = load(source_base, s_.si());
        if (microcoded_) EuAfterRead(timing.first_after);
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
        const std::uint32_t v = size == 1 ? PortIn8(s_.dx()) : PortIn16(s_.dx());
        store(es_base, s_.di(), v);
        s_.set_di(std::uint16_t(s_.di() + step));
        break;
      }
      case StringKind::kOuts: {
        const std::uint32_t v = load(source_base, s_.si());
        if (size == 1) {
          PortOut8(s_.dx(), std::uint8_t(v));
        } else {
          PortOut16(s_.dx(), std::uint16_t(v));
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
  if (memo_ != MemoState::kOff && !resumed) return RememberedRepeat();
  const bool compares = kind == StringKind::kCmps || kind == StringKind::kScas;
  const std::uint32_t linear = (SegBase(kCs) + start_ip) & kMask;
  if (!resumed) Clk(t_.rep_setup);
  if (microcoded_ && !resumed) EuClocks(s_.cx() == 0 ? kRepeatNone : timing.repeat_before);
  HiddenState& hidden = c_.hidden;
  hidden.rep_paused = false;
  const bool bulk =
      kind != StringKind::kIns && kind != StringKind::kOuts && size <= 2 && !InterruptWaiting();
  while (s_.cx() != 0) {
    if (!bulk || RepeatInBulk(kind, size, source_base, es_base, per) == 0) {
      Clk(per);
      iterate();
      s_.set_cx(std::uint16_t(s_.cx() - 1));
      if (microcoded_) {
        const bool zero = (s_.flags & kZeroFlag) != 0;
        const bool by_flag =
            compares && ((in_->rep == 0xF3 && !zero) || (in_->rep == 0xF2 && zero));
        after(s_.cx() == 0 ? timing.last_after
              : by_flag    ? timing.last_by_flag
                           : timing.repeat_after);
      }
    }
    if (compares) {
      const bool zero = (s_.flags & kZeroFlag) != 0;
      if ((in_->rep == 0xF3 && !zero) || (in_->rep == 0xF2 && zero)) break;
    }
    if (s_.cx() == 0) break;
    const bool interrupt = InterruptWaiting();
    if (interrupt || c_.cycles >= c_.limit) {
      s_.ip = start_ip;
      hidden.rep_paused = true;
      hidden.rep_paused_at = linear;
      hidden.rep_nmos_ip = std::uint16_t(start_ip + in_->prefix_count - 1);
      --c_.instructions;  // counted once, when it completes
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

// How many of `count` iterations keep each operand inside pages of one wait-state setting,
// with no element across a page's end and no offset wrapping.
[[gnu::always_inline]] inline std::uint32_t Executor::StringRoom(StringKind kind, unsigned size,
                                                                 std::uint32_t source_base,
                                                                 std::uint32_t es_base,
                                                                 std::uint32_t count) const {
  constexpr std::uint32_t kPage = Memory::kPageSize;
  const bool down = (s_.flags & kDirectionFlag) != 0;
  const unsigned size_shift = size >> 1;  // bytes or words: no division
  // Past the operand's page only onto pages of the same wait states, with no element across
  // a page's end: the time is one, and the data is moved a page at a time.
  auto room = [&](std::uint32_t base, std::uint16_t offset) __attribute__((always_inline))
                  ->std::uint32_t {
    const std::uint32_t linear = (base + offset) & kMask;
    const std::uint32_t in_page = linear & (kPage - 1);
    std::uint32_t low = linear - in_page, high = low + kPage;
    if ((linear & (size - 1)) == 0) {
      const std::uint8_t waits = m_.WaitStatesAt(linear);
      const std::uint32_t wanted = std::uint32_t{s_.cx()} << size_shift;
      if (!down) {
        while (high - linear < wanted && high < Memory::kSize && m_.WaitStatesAt(high) == waits) {
          high += kPage;
        }
      } else {
        while (linear - low < wanted && low != 0 && m_.WaitStatesAt(low - 1) == waits) {
          low -= kPage;
        }
      }
    }
    if (!down) return std::min((0x10000u - offset) >> size_shift, (high - linear) >> size_shift);
    if (offset > 0x10000u - size || in_page + size > kPage) return 0;
    return std::min(std::uint32_t{offset} >> size_shift, (linear - low) >> size_shift) + 1;
  };
  if (kind != StringKind::kLods) count = std::min(count, room(es_base, s_.di()));
  if (kind != StringKind::kStos && kind != StringKind::kScas) {
    count = std::min(count, room(source_base, s_.si()));
  }
  return count;
}

// Whether `count` stores from `destination` on reach the bytes the queue or the running block
// holds.
[[gnu::always_inline]] inline bool Executor::StoresNearCode(unsigned size,
                                                            std::uint32_t destination,
                                                            std::uint32_t count) const {
  const bool down = (s_.flags & kDirectionFlag) != 0;
  const std::uint32_t low = down ? destination - (count - 1) * size : destination;
  const std::uint32_t span = count * size;
  auto overlaps = [&](std::uint32_t window, std::uint32_t length) {
    return ((low - window) & kMask) < length || ((window - low) & kMask) < span;
  };
  return overlaps(c_.hidden.next_linear, queue_bytes_) || overlaps(c_.block_linear, c_.block_span);
}

// How many of `count` iterations of a repeated compare are done: up to the first that meets
// the condition ending the repetition (`ends_by_flag`), or all.
[[gnu::always_inline]] inline std::uint32_t Executor::CompareEnd(StringKind kind, unsigned size,
                                                                 std::uint32_t source,
                                                                 std::uint32_t destination,
                                                                 std::uint32_t count,
                                                                 bool& ends_by_flag) const {
  const bool down = (s_.flags & kDirectionFlag) != 0;
  const std::uint32_t stride = down ? std::uint32_t(-std::int32_t(size)) : size;
  auto read = [&](std::uint32_t linear) -> std::uint32_t {
    if (size == 1) return raw_[linear];
    std::uint16_t value = 0;
    std::memcpy(&value, raw_ + linear, sizeof value);
    return value;
  };
  const std::uint32_t accumulator = size == 1 ? R8(0) : s_.ax();
  // Where the repetition ends: REPE goes on while the operands are equal, REPNE while they
  // differ. The memory only is read, so the time can be worked out afterwards.
  const bool while_equal = in_->rep == 0xF3;
  const bool scas = kind == StringKind::kScas;
  std::uint32_t from = source, to = destination, done = 0;
  // Going up, whole stretches are passed over at once; the last element is always compared
  // singly below.
  if (!down && while_equal) {
    if (!scas) {
      // Long equal stretches the library's compare passes over fastest.
      constexpr std::uint32_t kStretch = 64;
      while (done + kStretch / size < count && std::memcmp(raw_ + from, raw_ + to, kStretch) == 0) {
        done += kStretch / size, from += kStretch, to += kStretch;
      }
    }
    const std::uint32_t per_word = 8 / size;
    const std::uint64_t pattern =
        size == 1 ? 0x0101010101010101u * (accumulator & 0xFF) : 0x0001000100010001u * accumulator;
    while (done + per_word < count) {
      std::uint64_t x = pattern, y = 0;
      if (!scas) std::memcpy(&x, raw_ + from, sizeof x);
      std::memcpy(&y, raw_ + to, sizeof y);
      if (x != y) break;
      done += per_word, from += 8, to += 8;
    }
  } else if (!down && scas && size == 1) {
    const void* found = std::memchr(raw_ + to, int(accumulator), count - 1);
    done = found == nullptr ? count - 1
                            : std::uint32_t(static_cast<const std::uint8_t*>(found) - (raw_ + to));
    to += done;
  }
  while (done < count) {
    const std::uint32_t a = scas ? accumulator : read(from);
    const std::uint32_t b = read(to);
    ++done;
    if ((a == b) != while_equal) {
      ends_by_flag = true;
      break;
    }
    from += stride, to += stride;
  }
  return done;
}

// The data and registers of `count` iterations (one at least) that StringRoom and
// StoresNearCode allow, done at once.
[[gnu::always_inline]] inline void Executor::MoveInBulk(StringKind kind, unsigned size,
                                                        std::uint32_t source,
                                                        std::uint32_t destination,
                                                        std::uint32_t count) {
  constexpr std::uint32_t kPage = Memory::kPageSize;
  const bool down = (s_.flags & kDirectionFlag) != 0;
  const bool reads_source = kind != StringKind::kStos && kind != StringKind::kScas;
  const bool uses_destination = kind != StringKind::kLods;
  const unsigned size_shift = size >> 1;
  const std::uint32_t stride = down ? std::uint32_t(-std::int32_t(size)) : size;
  const std::uint32_t accumulator = size == 1 ? R8(0) : s_.ax();
  auto read = [&](std::uint32_t linear) -> std::uint32_t {
    if (size == 1) return raw_[linear];
    std::uint16_t value = 0;
    std::memcpy(&value, raw_ + linear, sizeof value);
    return value;
  };
  // `n` iterations of a MOVS or STOS whose operands lie inside one page each: the page is
  // looked at once.
  auto move_in_page = [&](std::uint32_t into, std::uint32_t out_of, std::uint32_t n)
      __attribute__((always_inline)) {
    std::uint8_t* const out = m_.WritableInPage(into);
    if (out == nullptr) return;
    const std::uint32_t span = n * size;
    const std::uint32_t low = down ? span - size : 0;  // the lowest byte, behind `out`
    const std::uint8_t* const in = raw_ + out_of;
    if (kind == StringKind::kStos && (size == 1 || (accumulator & 0xFF) == (accumulator >> 8))) {
      std::memset(out - low, int(accumulator & 0xFF), span);
    } else if (kind == StringKind::kStos) {
      // Eight bytes at a time, then the words left.
      const std::uint16_t word = std::uint16_t(accumulator);
      const std::uint64_t pattern = 0x0001000100010001u * word;
      std::uint32_t i = 0;
      for (; i + 8 <= span; i += 8) std::memcpy(out - low + i, &pattern, 8);
      for (; i < span; i += 2) std::memcpy(out - low + i, &word, 2);
    } else if (out_of - into >= span && into - out_of >= span) {
      std::memcpy(out - low, in - low, span);
    } else {
      // Overlapping: element by element in the instruction's order, as the processor does.
      const std::ptrdiff_t step = down ? -std::ptrdiff_t(size) : std::ptrdiff_t(size);
      for (std::uint32_t i = 0; i < n; ++i) {
        const std::ptrdiff_t at = std::ptrdiff_t(i) * step;
        if (size == 1) {
          out[at] = in[at];
        } else {
          std::uint16_t word = 0;
          std::memcpy(&word, in + at, 2);
          std::memcpy(out + at, &word, 2);
        }
      }
    }
  };

  std::uint32_t from = source, to = destination;
  switch (kind) {
    case StringKind::kMovs:
    case StringKind::kStos: {
      // Page by page, each looked at once, in the instruction's order.
      std::uint32_t put = 0;
      while (put < count) {
        const std::uint32_t to_in_page = to & (kPage - 1), from_in_page = from & (kPage - 1);
        std::uint32_t chunk = count - put;
        if (!down) {
          chunk = std::min(chunk, (kPage - to_in_page) >> size_shift);
          if (kind == StringKind::kMovs)
            chunk = std::min(chunk, (kPage - from_in_page) >> size_shift);
        } else {
          chunk = std::min(chunk, (to_in_page >> size_shift) + 1);
          if (kind == StringKind::kMovs) chunk = std::min(chunk, (from_in_page >> size_shift) + 1);
        }
        move_in_page(to, from, chunk);
        put += chunk;
        to += chunk * stride, from += chunk * stride;
      }
      break;
    }
    case StringKind::kLods: {
      const std::uint32_t value = read(source + (count - 1) * stride);
      if (size == 1) {
        SetR8(0, std::uint8_t(value));
      } else {
        s_.set_ax(std::uint16_t(value));
      }
      break;
    }
    default: {
      // The flags of the last iteration done.
      from += (count - 1) * stride, to += (count - 1) * stride;
      const std::uint32_t a = kind == StringKind::kScas ? accumulator : read(from);
      const std::uint32_t b = read(to);
      SetArith(size == 1 ? alu::Sub<std::uint8_t>(a, b, 0).flags
                         : alu::Sub<std::uint16_t>(a, b, 0).flags);
      break;
    }
  }
  const std::uint16_t moved = std::uint16_t(count * stride);
  if (reads_source) s_.set_si(std::uint16_t(s_.si() + moved));
  if (uses_destination) s_.set_di(std::uint16_t(s_.di() + moved));
  s_.set_cx(std::uint16_t(s_.cx() - count));
}

// A repeated string that ends a block whose timing is remembered. Its timing follows from the
// block's start, what came before it and two events told before it runs: the iterations it
// does and whether a compare ends them, the operands' alignment and the wait states of all
// the pages they cover (the direction changes only which pages those are). Under a remembered
// outcome that stands for them only the data is moved; otherwise it is timed as ever, and one whose
// events cannot be told, or that does not end as they say, leaves the block unremembered.
void Executor::RememberedRepeat() {
  const StringKind kind = KindOf(in_->opcode);
  const unsigned size = (in_->opcode & 1) == 0 ? 1 : 2;
  const std::uint32_t source_base = SegBase(SegmentOr(kDs));
  const std::uint32_t es_base = SegBase(kEs);
  const std::uint32_t destination = (es_base + s_.di()) & kMask;
  const std::uint32_t source = (source_base + s_.si()) & kMask;
  const bool reads_source = kind != StringKind::kStos && kind != StringKind::kScas;
  const bool uses_destination = kind != StringKind::kLods;
  const std::uint32_t cx = s_.cx();
  std::uint32_t count = cx;
  bool told = kind != StringKind::kIns && kind != StringKind::kOuts && !in_->operand32 &&
              !InterruptWaiting();
  if (told && cx != 0) {
    told = StringRoom(kind, size, source_base, es_base, cx) == cx &&
           !((kind == StringKind::kMovs || kind == StringKind::kStos) &&
             StoresNearCode(size, destination, cx));
    bool ends_by_flag = false;
    if (told && (kind == StringKind::kCmps || kind == StringKind::kScas)) {
      count = CompareEnd(kind, size, source, destination, cx, ends_by_flag);
    }
  }
  auto waits = [&](bool used, std::uint32_t linear) -> std::uint32_t {
    return used && !m_.cost_free() ? m_.WaitStatesAt(linear) : 0;
  };
  auto odd = [&](bool used, std::uint32_t linear) -> std::uint32_t {
    return used && size == 2 && !bus8_ ? linear & 1 : 0;
  };
  const std::uint32_t source_waits = waits(reads_source, source);
  const std::uint32_t destination_waits = waits(uses_destination, destination);
  if (!told || source_waits >= 16 || destination_waits >= 16) {
    MemoSpoil();
  } else {
    const std::uint32_t iterations = count << 1 | std::uint32_t{count < cx} << 17 |
                                     odd(reads_source, source) << 18 |
                                     odd(uses_destination, destination) << 19;
    const std::uint32_t pages = 1 | source_waits << 1 | destination_waits << 5;
    if (MemoString(iterations, pages)) {
      c_.hidden.rep_paused = false;
      if (count != 0) MoveInBulk(kind, size, source, destination, count);
      return;
    }
  }
  // Timed, its accesses not told one by one.
  const MemoState state = memo_;
  memo_ = MemoState::kOff;
  StringOp();
  memo_ = state;
  if (c_.hidden.rep_paused || cx - s_.cx() != count) memo_spoilt_ = true;
}

// Iterations of a REP MOVS, STOS, LODS, CMPS or SCAS done at once: as many as keep each operand
// inside one page, no offset wrapping, and end at the first iteration that reaches the run's
// limit or, for the compares, meets the condition that ends the repetition, as one at a time
// would. Overlapping operands are moved element by element, so that they give what they always
// give; the clocks are charged by multiplication between the bus holds, exactly as the single
// accesses would add them up. 0 where that cannot be done: a store into the bytes the queue or
// the running block holds goes the single way.
std::uint32_t Executor::RepeatInBulk(StringKind kind, unsigned size, std::uint32_t source_base,
                                     std::uint32_t es_base, std::uint32_t per) {
  const bool reads_source = kind != StringKind::kStos && kind != StringKind::kScas;
  const bool uses_destination = kind != StringKind::kLods;
  const bool stores = kind == StringKind::kMovs || kind == StringKind::kStos;
  // Under the microcode's bus interface unit only its steady state: the queue full and nothing
  // fetched, every request beginning two clocks after it is made. On a table-paced part the
  // last iteration goes the single way.
  if (bus_ && microcoded_ && !bus_->Quiet(c_.cycles)) return 0;
  const bool paced = bus_ && !microcoded_;
  std::uint32_t count = paced ? s_.cx() - 1u : s_.cx();
  count = StringRoom(kind, size, source_base, es_base, count);
  if (count < 2) return 0;

  const std::uint32_t destination = (es_base + s_.di()) & kMask;
  const std::uint32_t source = (source_base + s_.si()) & kMask;
  if (stores && StoresNearCode(size, destination, count)) return 0;

  // The clocks of one iteration as Cost() charges its accesses: the first starts `per` clocks
  // in, the second (if any) after the first's own clocks.
  std::uint32_t access_clocks[2] = {0, 0};
  unsigned accesses = 0;
  auto access = [&](std::uint32_t linear) {
    std::uint32_t bus_cycles = 1, clocks = 0;
    if (size > 1) {
      if (bus8_) {
        bus_cycles = size;
        clocks += 4 * (size - 1);
      } else if (linear & 1) {
        bus_cycles = 2;
        clocks += split_clocks_;
      }
    }
    if (!m_.cost_free()) clocks += m_.WaitStatesAt(linear) * bus_cycles;
    access_clocks[accesses++] = clocks;
  };
  if (reads_source) access(source);
  if (uses_destination) access(destination);
  const std::uint32_t fixed = per + access_clocks[0] + access_clocks[1];

  const bool compares = kind == StringKind::kCmps || kind == StringKind::kScas;
  bool ends_by_flag = false;
  if (compares) {
    count = CompareEnd(kind, size, source, destination, count, ends_by_flag);
    // On a table-paced part the iteration that ends the repetition goes the single way.
    if (ends_by_flag && paced) {
      if (--count < 2) return 0;
      ends_by_flag = false;
    }
  }
  if (bus_ && !microcoded_) {
    count = TimeTablePacedInBulk(kind, size, source, destination, count, per);
  } else if (bus_) {
    // The iteration that ends the instruction has clocks of its own after its cycles.
    const StringTiming timing = StringTimingOf(in_->opcode);
    const unsigned final_after = count == s_.cx() ? timing.last_after
                                 : ends_by_flag   ? timing.last_by_flag
                                                  : kNoFinal;
    count = TimeOnTheBusInBulk(kind, size, source, destination, count, final_after);
    if (count == 0) return 0;
  } else {
    // The time: iterations at a time up to the next bus hold, the iteration that meets it access
    // by access (the hold is served there as Cost() serves it), ending at the first iteration
    // that reaches the run's limit, as one at a time would.
    std::uint64_t& now = c_.cycles;
    auto iterations_before = [&](std::uint64_t until, std::uint64_t offset) -> std::uint64_t {
      if (until <= now + offset) return 0;
      const std::uint64_t clocks = until - now - offset;
      return clocks / fixed + (clocks % fixed != 0 ? 1 : 0);
    };
    const std::uint32_t last_access = per + (accesses == 2 ? access_clocks[0] : 0);
    std::uint32_t done = 0;
    while (done < count) {
      // Most runs end well before the limit: no need to find the iteration that reaches it.
      const std::uint64_t to_limit =
          now + std::uint64_t(count - done) * fixed < c_.limit
              ? std::uint64_t(count - done) + 1
              : std::max<std::uint64_t>(1, iterations_before(c_.limit, 0));
      // Likewise the next hold: the division only where the run meets it.
      const std::uint64_t left = count - done;
      const std::uint64_t to_hold = now + last_access + (left - 1) * fixed < c_.hold_at
                                        ? left
                                        : iterations_before(c_.hold_at, last_access);
      const std::uint64_t n = std::min<std::uint64_t>({left, to_hold, to_limit});
      now += n * fixed;
      done += std::uint32_t(n);
      if (done == count || n == to_limit) break;
      now += per;
      for (unsigned i = 0; i < accesses; ++i) {
        if (now >= c_.hold_at) c_.ServeHolds();
        now += access_clocks[i];
      }
      ++done;
      if (now >= c_.limit) break;
    }
    count = done;
  }

  MoveInBulk(kind, size, source, destination, count);
  return count;
}

}  // namespace vx::pc
