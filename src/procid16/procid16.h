/* PROCID16: VELOXTAR's processor and coprocessor identification for other programs.
 *
 * The library identifies the processor once, when it is loaded: the host processor, or the
 * processor of the virtual PC that the environment variable VELOXTAR_MACHINE names (a profile
 * name or a profile file). All callers in a process share its state and one text buffer: a
 * text returned by one call stays valid only until the next call that returns text, so copy
 * it before that. Link with `pkg-config --cflags --libs procid16`. */
#ifndef PROCID16_H
#define PROCID16_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* GETEXTRAFLAGS bits. */
#define PROCID16_FPU_ON_CHIP 0x0001u
#define PROCID16_CPUID 0x0004u         /* GETCPUID may be called */
#define PROCID16_EMULATION 0x0008u     /* the coprocessor is emulated */
#define PROCID16_CENTAUR_LEVEL 0x0010u /* CPUID level C0000000h answers C0000000h */
#define PROCID16_TIME_STAMP_COUNTER 0x0020u

/* Always 1. */
int16_t WEP(int16_t exit_code);

/* The processor and the coprocessor, named afresh on every call. */
const char* CPU_TYPE(void);
const char* FPU_TYPE(void);

/* The clock in MHz, measured on every call: rounded, snapped to a standard clock of the
 * processor's class, and with its fraction. */
uint16_t CPU_SPEED(void);
uint16_t NCPU_SPEED(void);
double FCPU_SPEED(void);

/* CPUID at `level` (ECX = 0): record[0..3] receive EAX, EBX, ECX and EDX. Without
 * PROCID16_CPUID in GETEXTRAFLAGS the record gets zeros, unless CXCPUIDENABLE was called. */
void GETCPUID(uint32_t level, uint32_t record[4]);

/* Switches the CPUID instruction of a Cyrix 6x86-class processor on; only for Cyrix parts. */
void CXCPUIDENABLE(void);

/* The state found at load. */
uint8_t GETCPU(void);              /* the processor class code; FFh: not identified */
uint8_t GETFPU(void);              /* the coprocessor code; 100: on the processor chip */
const char* GETVENDORSTRING(void); /* the 12 characters of the CPUID vendor, or empty */
uint32_t GETSTEPPINGINFO(void);    /* EAX of CPUID level 1 */
uint32_t GETCPUFEATURES(void);     /* EDX of CPUID level 1 */
uint16_t GETEXTRAFLAGS(void);
const char* GETCPUSERIALNUMBER(void); /* "XXXX-XXXX-XXXX-XXXX-XXXX-XXXX", or empty */

/* 0215h: version 2.15. */
uint16_t GETVERSION(void);

#ifdef __cplusplus
}
#endif

#endif
