; Processor identification's machine code: the class probes, the coprocessor steps and the
; timed loops. One flat image; every routine is far-called with DS = ES = CS = the load
; segment, takes its inputs from Block and leaves its results there (see processor_port.h).
;
; The image starts with a header that the port reads instead of hard-coding addresses:
;   +0  "VXID"
;   +4  format version
;   +6  number of routines, +8 offset of the routine table (one word each, fixed order)
;   +10 offset of Block

bits 16
org 0

kFormatVersion equ 1

Header:
    db "VXID"
    dw kFormatVersion
    dw RoutineCount
    dw RoutineTable
    dw Block

; The order is part of the format: the Routine enumeration follows it.
RoutineTable:
    dw PushSpProbe, ShiftMaskProbe, ResumeProbe, AadProbe, QueueProbe, Flags7000Probe
    dw PopadProbe, AlignmentFlagProbe, CyrixDivideProbe, IdFlagProbe, UmovProbe
    dw NexGenDivideProbe, SlProbe, IbmMsrProbe, EtToggleProbe, NeToggleProbe
    dw MachineStatus, Cpuid, ReadCr4
    dw FpuInit, FpuSaveEnvironment, FpuRestoreEnvironment, FpuDisi, FpuInfinity
    dw FpuDenormal, FpuIitExtension, FpuF2xm1Pi, FpuPrecision, FpuControlBit15, FpuHalfPi
    dw FpuBcdEmpty
    dw DivLoop, TscOnce, WaitForDisketteMotors
RoutineCount equ ($ - RoutineTable) / 2

; ---- data

Block:
BlockEax: dd 0
BlockEbx: dd 0
BlockEcx: dd 0
BlockEdx: dd 0
BlockEsi: dd 0
BlockEdi: dd 0
BlockFlags: dw 0

FpuWord: dw 0                   ; W of the coprocessor steps
FpuEnvironment: times 28 db 0   ; saved by FSTENV, loaded by FLDENV
Real32: dd 0
Real80: times 10 db 0
BcdField: times 10 db 0
SmallestDenormal: db 01h, 00h, 00h, 00h, 00h, 00h, 00h, 00h, 00h, 00h
BelowTwo: db 0F0h, 0FFh, 0FFh, 0FFh, 0FFh, 0FFh, 0FFh, 0FFh, 0FFh, 3Fh
RoundTo53: dw 02F7h             ; exceptions masked but overflow, 53 bits, to nearest
SavedVector6: dd 0
SavedVector13: dd 0
UmovScratch: db 0
DivStopValue: db 0
TscStart: dw 0
TscFirst: dd 0, 0
TicksStart: dd 0

; ---- class probes (8086 instructions only where the processor may be an 8086)

cpu 8086

PushSpProbe:
    xor cx, cx
    push sp
    pop ax
    cmp ax, sp
    je .same
    inc cx                      ; the value pushed was already decremented
.same:
    mov [BlockEax], cx
    retf

ShiftMaskProbe:
    mov ax, 0FFFFh
    mov cl, 33
    shl ax, cl
    mov [BlockEax], ax
    retf

ResumeProbe:
    cld
    sti
    mov cx, 0FFFFh
    db 0F3h, 26h, 0ACh          ; REP ES: LODSB, in this prefix order
    mov [BlockEcx], cx
    retf

AadProbe:
    mov ax, 0102h
    db 0D5h, 10h                ; AAD with base 10h
    mov [BlockEax], ax
    retf

QueueProbe:
    mov byte [QueuePatch], 41h  ; INC CX again, for this run
    cli
    std
    mov di, QueuePatch + 2
    mov al, 0FBh                ; STI
    mov cx, 3
    rep stosb
    cld
    nop
    nop
    nop
QueuePatch:
    inc cx
    sti
    sti
    mov [BlockEcx], cx
    retf

cpu 286

Flags7000Probe:
    pushf
    pop bx
    mov ax, 7000h
    push ax
    popf
    pushf
    pop ax
    push bx
    popf
    mov [BlockEax], ax
    retf

cpu 386

PopadProbe:
    mov eax, 12345678h
    mov ebx, eax
    xor edx, edx
    xor edi, edi
    xor bp, bp
    mov si, 32
.again:
    pushad
    popad
    mov ecx, [edx+edi]
    cmp eax, ebx
    je .same
    mov bp, 1
.same:
    dec si
    jnz .again
    mov [BlockEax], bp
    retf

; Toggles EFLAGS bit CL: EAX = 1 when it changed.
ToggleEflags:
    pushfd
    pop eax
    mov edx, eax
    mov ebx, 1
    shl ebx, cl
    xor eax, ebx
    push eax
    popfd
    pushfd
    pop eax
    push edx
    popfd
    xor eax, edx
    shr eax, cl
    and eax, 1
    ret

AlignmentFlagProbe:
    mov bp, sp
    and sp, 0FFFCh              ; aligned for the duration
    mov cl, 18
    call ToggleEflags
    mov sp, bp
    mov [BlockEax], eax
    retf

CyrixDivideProbe:
    xor ax, ax
    sahf
    mov ax, 5
    mov bl, 2
    div bl
    lahf
    mov al, ah
    xor ah, ah
    mov [BlockEax], ax
    retf

IdFlagProbe:
    mov cl, 21
    call ToggleEflags
    mov [BlockEax], eax
    retf

; Fault handlers discard the frame and go on at their probe's exit.
UmovFault:
    add sp, 6
    jmp near UmovProbe.faulted

UmovProbe:
    pushf
    mov ax, 3506h
    int 21h
    mov [SavedVector6], bx
    mov [SavedVector6 + 2], es
    mov ax, 2506h
    mov dx, UmovFault
    int 21h
    mov bx, UmovScratch
    xor si, si
    mov dl, [bx]
    db 0Fh, 12h, 0C1h           ; UMOV AL, CL
    db 00h, 00h                 ; ADD [BX+SI], AL
    mov cx, 1
    jmp short .restore
.faulted:
    xor cx, cx
.restore:
    mov [UmovScratch], dl
    push ds
    lds dx, [SavedVector6]
    mov ax, 2506h
    int 21h
    pop ds
    mov [BlockEax], cx
    popf
    retf

NexGenDivideProbe:
    mov ax, 5555h
    xor dx, dx
    mov cx, 2
    div cx
    mov ax, 0
    jnz .cleared
    inc ax
.cleared:
    mov [BlockEax], ax
    retf

; Locks (AX = 0180h) or unlocks (AX = 0080h) the SL registers; DX = 22h.
SlKey:
    push ax
    mov al, 0
    out 23h, al
    mov al, 80h
    out 22h, al
    pop ax
    out dx, ax
    ret

SlProbe:
    pushf
    cli
    xor bp, bp
    mov dx, 22h
    in ax, dx
    cmp ax, 0FFFFh
    je .done
    test al, 1
    jz .unlock
    mov ax, 0180h
    call SlKey
    in ax, dx
    test al, 1
    jnz .done
.unlock:
    mov ax, 0080h
    call SlKey
    in ax, dx
    test al, 1
    jz .done
    and al, 0F3h
    cmp byte [BlockEax], 4
    jne .generation3
    and al, 0EFh
.generation3:
    or al, 2
    out dx, ax
    mov dx, 30Eh
    in ax, dx
    mov dx, 22h
    mov ax, 0180h
    call SlKey
    in ax, dx
    test al, 1
    jnz .done
    inc bp
.done:
    mov [BlockEax], bp
    popf
    retf

cpu 586

IbmMsrFault:
    add sp, 6
    jmp near IbmMsrProbe.faulted

IbmMsrProbe:
    pushf
    mov ax, 350Dh
    int 21h
    mov [SavedVector13], bx
    mov [SavedVector13 + 2], es
    mov ax, 3506h
    int 21h
    mov [SavedVector6], bx
    mov [SavedVector6 + 2], es
    mov ax, 250Dh
    mov dx, IbmMsrFault
    int 21h
    cmp byte [BlockEbx], 0
    je .armed
    mov ax, 2506h
    int 21h
.armed:
    mov ecx, [BlockEcx]
    rdmsr
    mov bp, 1
    jmp short .restore
.faulted:
    xor bp, bp
.restore:
    push ds
    lds dx, [SavedVector13]
    mov ax, 250Dh
    int 21h
    pop ds
    cmp byte [BlockEbx], 0
    je .restored
    push ds
    lds dx, [SavedVector6]
    mov ax, 2506h
    int 21h
    pop ds
.restored:
    mov [BlockEax], bp
    popf
    retf

cpu 386

; Toggles CR0 bit CL: EAX = 1 when it changed.
ToggleCr0:
    mov eax, cr0
    mov edx, eax
    mov ebx, 1
    shl ebx, cl
    xor eax, ebx
    mov cr0, eax
    mov eax, cr0
    mov cr0, edx
    xor eax, edx
    shr eax, cl
    and eax, 1
    ret

EtToggleProbe:
    mov cl, 4
    call ToggleCr0
    mov [BlockEax], eax
    retf

NeToggleProbe:
    mov cl, 5
    call ToggleCr0
    test eax, eax
    jnz .done
    mov word [FpuWord], 5A5Ah
    fninit
    fnstcw [FpuWord]
    cmp byte [FpuWord], 0
    jne .done
    inc eax
.done:
    mov [BlockEax], eax
    retf

cpu 286
MachineStatus:
    smsw ax
    mov [BlockEax], ax
    retf

cpu 586
Cpuid:
    mov eax, [BlockEax]
    mov ecx, [BlockEcx]
    cpuid
    mov [BlockEax], eax
    mov [BlockEbx], ebx
    mov [BlockEcx], ecx
    mov [BlockEdx], edx
    retf

ReadCr4:
    mov eax, cr4
    mov [BlockEax], eax
    retf

; ---- coprocessor steps

cpu 8086

FpuInit:
    fninit
    mov word [FpuWord], 5A5Ah
    fnstsw [FpuWord]
    mov ax, [FpuWord]
    mov [BlockEax], ax
    test al, al
    jnz .done                   ; nothing answered: no coprocessor
    fnstcw [FpuWord]
    mov ax, [FpuWord]
    mov [BlockEbx], ax
.done:
    retf

FpuSaveEnvironment:
    fstenv [FpuEnvironment]
    retf

FpuRestoreEnvironment:
    fldenv [FpuEnvironment]
    retf

FpuDisi:
    and byte [FpuWord], 7Fh
    fldcw [FpuWord]
    fdisi
    fnstcw [FpuWord]
    mov ax, [FpuWord]
    mov [BlockEax], ax
    retf

FpuInfinity:
    fninit
    fld1
    fldz
    fdivp st1, st0
    fld st0
    fchs
    fcompp
    fnstsw [FpuWord]
    mov ax, [FpuWord]
    mov [BlockEax], ax
    retf

cpu 286

FpuDenormal:
    fninit
    fld tword [SmallestDenormal]
    fadd st0, st0
    fnstsw ax
    mov [BlockEax], ax
    retf

FpuIitExtension:
    fninit
    mov ax, 0102h
    mov cx, ax
    db 0DFh, 0FCh
    db 0DFh, 0FCh
    mov [BlockEax], ax
    mov [BlockEcx], cx
    retf

FpuF2xm1Pi:
    fninit
    fldpi
    f2xm1
    fstp dword [Real32]
    mov ax, [Real32 + 2]
    mov [BlockEax], ax
    retf

FpuPrecision:
    fninit
    fldcw [RoundTo53]
    fld tword [BelowTwo]
    fld1
    faddp st1, st0
    fstp tword [Real80]
    fnstsw ax
    mov [BlockEax], ax
    mov al, [Real80]
    mov ah, [Real80 + 9]
    mov [BlockEbx], ax
    retf

FpuControlBit15:
    fnstcw [FpuWord]
    or byte [FpuWord + 1], 80h
    fldcw [FpuWord]
    fnstcw [FpuWord]
    mov ax, [FpuWord]
    mov [BlockEax], ax
    retf

FpuHalfPi:
    fninit
    fldpi
    f2xm1
    fld1
    fchs
    fldpi
    fscale
    fstp st1
    fcompp
    fnstsw ax
    mov [BlockEax], ax
    retf

FpuBcdEmpty:
    fninit
    fbstp [BcdField]
    mov al, [BcdField + 7]
    xor ah, ah
    mov [BlockEax], ax
    retf

; ---- clock

cpu 8086

kPairs equ 101

DivLoop:
    in al, 61h
    and al, 0FCh                ; gate and speaker off
    out 61h, al
    jmp short $+2
    mov al, 0B4h                ; channel 2, low then high, mode 2
    out 43h, al
    jmp short $+2
    xor al, al
    out 42h, al
    jmp short $+2
    out 42h, al
    jmp short $+2
    in al, 61h
    mov [DivStopValue], al
    or al, 1
    mov cx, [BlockEcx]
    mov si, 0AAAAh
    mov bx, 5555h
    xor dx, dx
    cmp byte [BlockEax], 0
    jne .single
    cli
    out 61h, al                 ; counting starts
.long:
%rep kPairs
    mov ax, si
    div bx
%endrep
    dec cx
    jz .stop
    jmp near .long
.single:
    cli
    out 61h, al
.one:
    mov ax, si
    div bx
    dec cx
    jz .stop
    jmp near .one
.stop:
    mov al, [DivStopValue]
    out 61h, al                 ; counting stops
    sti
    jmp short $+2
    in al, 42h
    mov ah, al
    jmp short $+2
    in al, 42h
    xchg al, ah
    neg ax
    mov [BlockEax], ax
    in al, 61h
    and al, 0FDh
    out 61h, al
    jmp short $+2
    mov al, 0B6h                ; channel 2 back in mode 3
    out 43h, al
    jmp short $+2
    xor al, al
    out 42h, al
    jmp short $+2
    out 42h, al
    retf

; AX = the negated count of channel 2. Mode 4 without a count lets the element go on counting
; by one; the latch keeps the two bytes of a running count from tearing apart.
ReadChannel2:
    mov al, 0B8h
    out 43h, al
    in al, 61h
    or al, 1
    out 61h, al
    mov al, 80h
    out 43h, al
    in al, 42h
    mov ah, al
    in al, 42h
    xchg al, ah
    neg ax
    ret

cpu 586

TscOnce:
.start:
    call ReadChannel2
    cmp ax, 0F253h
    jae .start
    mov [TscStart], ax
    rdtsc
    mov [TscFirst], eax
    mov [TscFirst + 4], edx
.wait:
    call ReadChannel2
    sub ax, [TscStart]
    cmp ax, 0DACh
    jb .wait
    mov [BlockEcx], ax
    rdtsc
    sub eax, [TscFirst]
    sbb edx, [TscFirst + 4]
    mov [BlockEax], eax
    mov [BlockEdx], edx
    retf

cpu 8086

; DX:AX = the BIOS tick count, read with interrupts disabled.
ReadTicks:
    push ds
    mov ax, 40h
    mov ds, ax
    pushf
    cli
    mov ax, [6Ch]
    mov dx, [6Eh]
    popf
    pop ds
    ret

; TicksStart = now.
MarkTicks:
    call ReadTicks
    mov [TicksStart], ax
    mov [TicksStart + 2], dx
    ret

; Carry set when more than BX ticks have passed since TicksStart.
TicksPassed:
    call ReadTicks
    sub ax, [TicksStart]
    sbb dx, [TicksStart + 2]
    test dx, dx
    jnz .more
    cmp bx, ax
    ret                         ; carry: BX below the ticks passed
.more:
    stc
    ret

WaitForDisketteMotors:
    call MarkTicks
.motors:
    hlt
    push ds
    mov ax, 40h
    mov ds, ax
    mov al, [3Fh]
    pop ds
    test al, 0Fh
    jz .settle
    mov bx, 91
    call TicksPassed
    jnc .motors
.settle:
    call MarkTicks
.wait:
    hlt
    mov bx, 18
    call TicksPassed
    jnc .wait
    retf
