/* procid16-info: what libprocid16 reports for this machine, one NAME=value line per export,
 * with the processor's own brand string beside CPU_TYPE. VELOXTAR_MACHINE=<profile> shows a
 * virtual PC's processor instead of the host's. */
#include <stdio.h>
#include <string.h>

#include "procid16.h"

static const uint32_t kExtendedLevels = 0x80000000u;

/* The casts match %X, since uint32_t need not be unsigned int on every platform. */
static void PrintCpuid(uint32_t level) {
  uint32_t record[4] = {0, 0, 0, 0};
  GETCPUID(level, record);
  printf("GETCPUID(%08Xh)=%08X %08X %08X %08X\n", (unsigned)level, (unsigned)record[0],
         (unsigned)record[1], (unsigned)record[2], (unsigned)record[3]);
}

/* CPUID 80000002h-80000004h, leading blanks dropped; empty without them. */
static void BrandString(char text[49]) {
  uint32_t record[4] = {0, 0, 0, 0};
  const char* start = text;
  text[0] = '\0';
  if ((GETEXTRAFLAGS() & PROCID16_CPUID) == 0) return;
  GETCPUID(kExtendedLevels, record);
  /* Level 80000000h returns the highest extended level, which must reach 80000004h: 80000008h
     passes, 80000001h does not. The upper bound rejects processors without extended levels, whose
     answer is unrelated data. */
  if (record[0] < kExtendedLevels + 4 || record[0] > kExtendedLevels + 0xFFFF) return;
  for (uint32_t part = 0; part < 3; ++part) {
    GETCPUID(kExtendedLevels + 2 + part, record);
    /* Each level gives 16 characters in the order EAX, EBX, ECX, EDX, so the three parts fill
       offsets 0, 16 and 32. */
    memcpy(text + 16 * part, record, 16);
  }
  text[48] = '\0';
  while (*start == ' ') ++start;
  /* Source and target overlap, hence memmove; the added 1 carries the closing zero along. */
  memmove(text, start, strlen(start) + 1);
}

/* Family and model with their extended bits, which the 4-bit fields leave out. */
static void PrintSignature(uint32_t signature) {
  unsigned family = (signature >> 8) & 0xF;
  unsigned model = (signature >> 4) & 0xF;
  /* The model is completed first, because the next line changes the family that this test reads.
     000306C3h gives family 6, model 3Ch = 60, stepping 3; 00A20F10h gives family 15 + 10 = 25 and
     model 21h = 33. */
  if (family == 6 || family == 15) model += ((signature >> 16) & 0xF) << 4;
  if (family == 15) family += (signature >> 20) & 0xFF;
  printf("SIGNATURE=family %u, model %u, stepping %u, type %u\n", family, model,
         (unsigned)(signature & 0xF), (unsigned)((signature >> 12) & 0x3));
}

int main(int argc, char** argv) {
  char brand[49];
  (void)argv;
  if (argc > 1) {
    fputs(
        "usage: procid16-info\n"
        "Prints what libprocid16 reports, one NAME=value line per export. With\n"
        "VELOXTAR_MACHINE=<profile> it reports that virtual PC's processor.\n",
        stderr);
    return 2;
  }
  /* Each text is printed before the next call that returns one, as they all share one buffer. */
  printf("CPU_TYPE=%s\n", CPU_TYPE());
  BrandString(brand);
  printf("BRAND_STRING=%s\n", brand);
  printf("FPU_TYPE=%s\n", FPU_TYPE());
  /* The three speeds are separate measurements, so their values need not agree exactly. */
  printf("CPU_SPEED=%u\n", (unsigned)CPU_SPEED());
  printf("NCPU_SPEED=%u\n", (unsigned)NCPU_SPEED());
  printf("FCPU_SPEED=%.5f\n", FCPU_SPEED());
  if (GETEXTRAFLAGS() & PROCID16_CPUID) {
    PrintCpuid(0);
    PrintCpuid(1);
  } else {
    puts("GETCPUID=not called: the processor has no CPUID");
  }
  puts("CXCPUIDENABLE=not called: it switches a Cyrix processor's CPUID on");
  printf("GETCPU=%02Xh\n", (unsigned)GETCPU());
  printf("GETFPU=%u\n", (unsigned)GETFPU());
  printf("GETVENDORSTRING=%s\n", GETVENDORSTRING());
  printf("GETSTEPPINGINFO=%08Xh\n", (unsigned)GETSTEPPINGINFO());
  /* Without CPUID there is no level 1 signature to take apart. */
  if (GETEXTRAFLAGS() & PROCID16_CPUID) PrintSignature(GETSTEPPINGINFO());
  printf("GETCPUFEATURES=%08Xh\n", (unsigned)GETCPUFEATURES());
  printf("GETEXTRAFLAGS=%04Xh\n", (unsigned)GETEXTRAFLAGS());
  printf("GETCPUSERIALNUMBER=%s\n", GETCPUSERIALNUMBER());
  printf("GETVERSION=%04Xh\n", (unsigned)GETVERSION());
  printf("WEP=%d\n", (int)WEP(0));
  return 0;
}
