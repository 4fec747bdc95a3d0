; VXBENCH.COM: the benchmark for DOS machines, for any 8088 or later under DOS 2.0 or later.
; The timed tests, the precision timer, ScorePass and the Score loops are the program's own image
; (bench.asm), assembled here a second time into a section of their own that starts on a
; paragraph and runs with CS = DS = that paragraph, at the offsets it was built for.
;
;   VXBENCH          profile this machine and append its section to VXBENCH.INI
;   VXBENCH /P:n     run n ScorePass passes back to back, print nothing (for timing emulators)
;   VXBENCH /?       the usage
;
; Exit codes: 0 done, 1 bad arguments or too little memory, 2 VXBENCH.INI not written,
; 3 stopped by Ctrl-Break.

%define BENCH_IMAGE_EMBEDDED
        cpu 8086
        bits 16
        org 100h

kExitDone       equ 0
kExitUsage      equ 1
kExitFile       equ 2
kExitBreak      equ 3

; The program's own stack ends here; the benchmark's calls start from the top of the segment,
; as the program's calls do, with the 512 bytes above for their frames and interrupts.
kStackTop       equ 0FE00h
kScoreTickHz    equ 20
kScoreDivisor   equ 1193182 / kScoreTickHz
kFingerprintTicks equ 40

section .text

Start:
        cld
        mov ah, 30h                     ; DOS 1 has no handles and no AH=4Ch
        int 21h
        cmp al, 2
        jae .dos2
        mov dx, MsgNeedDos2
        mov ah, 09h
        int 21h
        int 20h
.dos2:
        mov [DosMajor], al
        ; A whole 64 KB segment is needed: the stack sits at its top.
        mov ax, [2]
        mov bx, cs
        sub ax, bx
        cmp ax, 1000h
        jae .memory
        mov dx, MsgNeedMemory
        mov ah, 09h
        int 21h
        mov ax, 4C00h | kExitUsage
        int 21h
.memory:
        mov sp, kStackTop
        pushf
        pop ax
        and ax, 0200h
        mov [EntryInterruptFlag], ax
        call PlaceImage

        mov dx, BreakHandler
        mov ax, 2523h
        int 21h
        cmp byte [DosMajor], 3          ; "fail" is an answer from DOS 3.0 on
        jb .no_critical
        mov dx, CriticalHandler
        mov ax, 2524h
        int 21h
.no_critical:

        call ParseArguments
        cmp byte [Mode], kModePasses
        je RunPasses
        mov si, Banner
        call WriteLineText
        cmp byte [Mode], kModeProfile
        je Profile
        mov si, UsageText
        call WriteText
        mov al, kExitDone
        cmp byte [Mode], kModeHelp
        je Finish
        mov al, kExitUsage
        jmp Finish

; /P:n: n passes and nothing else.
RunPasses:
.next:
        mov ax, [PassCount]
        or ax, [PassCount + 2]
        jz .done
        sub word [PassCount], 1
        sbb word [PassCount + 2], 0
        mov bx, ScorePassFar
        call CallBench
        jmp short .next
.done:
        mov al, kExitDone
        jmp Finish

; The six lines of the profile-once mode, the BIOS identity and the Fingerprint Score, then the
; section for the database.
Profile:
        mov byte [TimerTouched], 1
        mov bx, QuickScoreLoop
        call RunScoreLoop
        mov si, LabelScore
        call WriteValueLine

        mov si, TimedTests
        mov di, Timings
.test:
        lodsw                           ; the label
        or ax, ax
        jz .tests_done
        push si
        push di
        push ax
        mov bx, [si]                    ; the test's entry
        call CallBench
        call TimerMicroseconds
        mov [Value], ax
        mov [Value + 2], dx
        pop si
        pop di
        mov [di], ax                    ; the database keeps the low 16 bits
        push di
        mov di, LineBuffer
        call AppendText
        mov ax, [Value]
        mov dx, [Value + 2]
        call AppendSigned
        mov si, Microseconds
        call AppendText
        call WriteLine
        pop di
        pop si
        inc si
        inc si
        inc di
        inc di
        jmp short .test
.tests_done:

        call ReadBiosIdentity
        mov di, LineBuffer
        mov si, LabelBiosDate
        call AppendText
        mov si, BiosDateText
        mov cx, 8
        call AppendBytes
        call WriteLine
        mov di, LineBuffer
        mov si, LabelBiosCrc
        call AppendText
        mov ax, [BiosCrc16]
        xor dx, dx
        mov bl, 4
        call AppendHex
        call WriteLine
        mov di, LineBuffer
        mov si, LabelBiosInfo
        call AppendText
        mov si, BiosInfo
        mov cx, [BiosInfoLength]
        call AppendBytes
        call WriteLine

        mov bx, FingerprintScoreLoop
        call RunScoreLoop
        call RoundFingerprint
        mov [FingerprintScore], ax
        mov [FingerprintScore + 2], dx
        mov si, LabelFingerprint
        call WriteValueLine

        call WriteResults               ; AL = the exit code
        jmp Finish

; Writes the label at SI and DX:AX in decimal as one line.
WriteValueLine:
        push dx
        push ax
        mov di, LineBuffer
        call AppendText
        pop ax
        pop dx
        call AppendSigned
        jmp WriteLine

; ---------------------------------------------------------------------------------------------
; The image: its segment, its far calls relocated, its video pointer.
PlaceImage:
        mov ax, section.bench.start
        mov cl, 4
        shr ax, cl
        mov bx, cs
        add ax, bx
        mov [BenchSegment], ax
        mov [BenchEntry + 2], ax
        mov es, ax
        mov si, RelocTable
        mov cx, RelocCount
        jcxz .relocated
.relocate:
        mov di, [es:si]
        mov [es:di], ax
        inc si
        inc si
        loop .relocate
.relocated:
        ; B000:0000 when the BIOS runs mode 7, else B800:0000.
        push ds
        mov ax, 40h
        mov ds, ax
        mov al, [49h]
        pop ds
        mov word [es:VideoPointer], 0
        mov word [es:VideoPointer + 2], 0B800h
        cmp al, 7
        jne .colour
        mov word [es:VideoPointer + 2], 0B000h
.colour:
        push cs
        pop es
        ret

; Far-calls the image's routine at offset BX the way the program does: DS = ES = the image, SP
; at the top of the segment, every other register 0. Returns DX:AX as the routine left them.
CallBench:
        mov [cs:BenchEntry], bx
        mov [cs:SavedSp], sp
        mov ax, [cs:BenchSegment]
        mov ds, ax
        mov es, ax
        xor sp, sp
        xor ax, ax
        xor bx, bx
        xor cx, cx
        xor si, si
        xor di, di
        xor bp, bp
        cwd
        call far [cs:BenchEntry]
        mov bx, cs
        mov ds, bx
        mov es, bx
        mov sp, [SavedSp]
        ret

; Channel 0, low byte then high byte, mode 2, with the count in BX.
SetChannel0:
        pushf
        cli
        mov al, 34h
        out 43h, al
        jmp short $ + 2
        mov al, bl
        out 40h, al
        jmp short $ + 2
        mov al, bh
        out 40h, al
        popf
        ret

; INT 08h := the image's tick handler at 20 Hz, the old vector kept in the image for it.
HookTick:
        mov ax, 3508h
        int 21h
        push ds
        mov ds, [BenchSegment]
        mov [SavedTickVector], bx
        mov [SavedTickVector + 2], es
        pop ds
        push cs
        pop es
        mov byte [TickHooked], 1
        push ds
        mov ds, [BenchSegment]
        mov dx, TickHandler
        mov ax, 2508h
        int 21h
        pop ds
        mov bx, kScoreDivisor
        jmp SetChannel0

; The standard 18.2 Hz tick and the saved INT 08h vector back.
UnhookTick:
        cmp byte [TickHooked], 0
        je .done
        xor bx, bx
        call SetChannel0
        push ds
        mov ds, [BenchSegment]
        lds dx, [SavedTickVector]
        mov ax, 2508h
        int 21h
        pop ds
        mov byte [TickHooked], 0
.done:
        ret

; Runs the Score loop at offset BX with the tick hooked; DX:AX := the passes it counted.
RunScoreLoop:
        push bx
        call HookTick
        pop bx
        call CallBench
        push dx
        push ax
        call UnhookTick
        pop ax
        pop dx
        ret

; DX:AX passes over 40 ticks := divided by 40, rounded to the nearest, ties to even.
RoundFingerprint:
        mov cx, kFingerprintTicks
        mov bx, ax
        mov ax, dx
        xor dx, dx
        div cx
        mov si, ax
        mov ax, bx
        div cx
        shl dx, 1
        cmp dx, kFingerprintTicks
        jb .done
        ja .up
        test al, 1
        jz .done
.up:
        add ax, 1
        adc si, 0
.done:
        mov dx, si
        ret

; DX:AX := the last timing in microseconds: (TimedCount - ReferenceCount) x 8381 / 10000, or
; -1 when the timer overflowed.
TimerMicroseconds:
        push ds
        mov ds, [cs:BenchSegment]
        test byte [TimerOverflow], 1
        jnz .overflow
        mov ax, [TimedCount]
        sub ax, [ReferenceCount]
        mov dx, 8381
        mul dx
        mov cx, 10000
        div cx
        xor dx, dx
        pop ds
        ret
.overflow:
        mov ax, -1
        cwd
        pop ds
        ret

; ---------------------------------------------------------------------------------------------
; Every way out: the tick, channel 0 and the interrupt flag as they were, then AL as exit code.
Finish:
        push ax
        call RestoreMachine
        pop ax
        mov ah, 4Ch
        int 21h

RestoreMachine:
        call UnhookTick
        cmp byte [TimerTouched], 0
        je .flag
        ; An 8253 cannot be read back: channel 0 gets the BIOS's own mode 3 with a full count.
        pushf
        cli
        mov al, 36h
        out 43h, al
        jmp short $ + 2
        xor al, al
        out 40h, al
        jmp short $ + 2
        out 40h, al
        popf
        mov byte [TimerTouched], 0
.flag:
        test word [EntryInterruptFlag], 0200h
        jz .disabled
        sti
        ret
.disabled:
        cli
        ret

; INT 23h: DOS found Ctrl-C or Ctrl-Break at one of its calls.
BreakHandler:
        mov ax, cs
        mov ds, ax
        mov es, ax
        cld
        mov sp, kStackTop
        mov si, MsgBreak
        call WriteLineText
        mov al, kExitBreak
        jmp Finish

; INT 24h: a disk that fails (full, write-protected, not ready) fails the call, which the
; program then reports, instead of asking the user to abort it half-way.
CriticalHandler:
        mov al, 3
        iret

%include "vxbench_text.inc"
%include "vxbench_arguments.inc"
%include "vxbench_bios.inc"
%include "vxbench_ini.inc"

; ---------------------------------------------------------------------------------------------
Banner:         db "VELOXTAR | 16-bit real-mode x86 Benchmarking Suite | Version 0.38h", 0
UsageText:
        db "Usage: VXBENCH [/P:n]", 13, 10
        db "  (none)  Profile this machine and append its results to VXBENCH.INI", 13, 10
        db "  /P:n    Run n Score passes back to back and print nothing (for emulators)", 13, 10
        db "  /?      This help message", 13, 10, 0
MsgNeedDos2:    db "VXBENCH needs DOS 2.0 or later.", 13, 10, "$"
MsgNeedMemory:  db "VXBENCH needs 64 KB of free memory.", 13, 10, "$"
MsgBreak:       db "Interrupted; the machine is as it was.", 0
LabelScore:     db "Score:                ", 0
LabelMemory:    db "Memory:               ", 0
LabelMemEA:     db "Effective addressing: ", 0
LabelOpcode:    db "Opcode exercise:      ", 0
LabelVidram:    db "Vid adapter speed:    ", 0
Label3DGame:    db "3DGame distribution:  ", 0
LabelBiosDate:  db "BIOS date:            ", 0
LabelBiosCrc:   db "BIOS CRC16:           ", 0
LabelBiosInfo:  db "BIOS:                 ", 0
LabelFingerprint: db "Fingerprint Score:    ", 0
Microseconds:   db " ", 0E6h, "s", 0

; The timed tests in the order the profile-once mode prints them: label, entry.
TimedTests:
        dw LabelMemory, MemoryTest
        dw LabelMemEA, MemEATest
        dw LabelOpcode, OpcodeTest
        dw LabelVidram, VidramTest
        dw Label3DGame, Game3DTest
        dw 0

align 2
DosMajor:       db 0
Mode:           db 0
TickHooked:     db 0
TimerTouched:   db 0
EntryInterruptFlag: dw 0
BenchSegment:   dw 0
BenchEntry:     dw 0, 0
SavedSp:        dw 0
PassCount:      dw 0, 0
; In the order the tests run: memory, effective addressing, opcodes, video, 3D game.
Timings:        times 5 dw 0
FingerprintScore: dw 0, 0
Value:          dw 0, 0
LineBufferSpace: times kLineBufferBytes db 0
IniBuffer:      times 1024 db 0

; ---------------------------------------------------------------------------------------------
section bench align=16 follows=.text vstart=0
%include "bench.asm"
