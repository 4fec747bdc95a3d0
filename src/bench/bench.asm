; The benchmark's machine code: the timed tests, the precision timer, the Score loops and their
; tick handler. One flat image, loaded as a whole; CS = DS = the load segment. The DOS program
; VXBENCH.COM includes this same source at a paragraph of its own (BENCH_IMAGE_EMBEDDED), so both
; builds run the same bytes at the same offsets.
;
; The image starts with a header that the engine reads instead of hard-coding addresses:
;   +0  "VXBN"
;   +4  format version
;   +6  number of symbols, +8 offset of the symbol table (one word per symbol, fixed order)
;   +10 number of relocations, +12 offset of the relocation table (offsets of words that
;       must receive the load segment: the segment halves of direct far calls)

cpu 8086
bits 16
%ifndef BENCH_IMAGE_EMBEDDED
org 0
%endif

kFormatVersion equ 1

; Direct far call; the segment word is patched with the load segment.
%assign reloc_count 0
%macro CALL_FAR 1
    call 0:%1
  reloc_ %+ reloc_count equ $ - 2
  %assign reloc_count reloc_count + 1
%endmacro

%include "bodies.inc"

Header:
    db "VXBN"
    dw kFormatVersion
    dw SymbolCount
    dw SymbolTable
    dw RelocCount
    dw RelocTable

; The order is part of the format: the engine's Symbol enumeration follows it.
SymbolTable:
    dw MemoryTest, MemEATest, VidramTest, OpcodeTest, Game3DTest
    dw TimerStartFar, TimerStopFar, EmptyTiming
    dw QuickScoreLoop, FingerprintScoreLoop, TickHandler, ScorePassFar
    dw RunMemoryTestBody, RunMemEATestBody, RunVidramTestBody, RunOpcodeTestBody
    dw RunGame3DTestBody
    dw NearReturn, FarReturn, InterruptReturn
    dw PrecisionTimerStart, PrecisionTimerStop, ReferenceStart, ReferenceStop, ScorePass
    dw WorkBuffer, ScratchByte, ScratchWord, BlockAPointer, BlockBPointer, VideoPointer
    dw SavedInterruptFlag, TimedCount, ReferenceCount, TimerOverflow
    dw TickCount, SavedTickVector, ScoreCount
    ; each body: timed copy, ScorePass copy, bare copy (start and end of each)
    dw TimedMemoryStart, TimedMemoryEnd, PassMemoryStart, PassMemoryEnd
    dw RunMemoryTestBody, BareMemoryEnd
    dw TimedMemEAStart, TimedMemEAEnd, PassMemEAStart, PassMemEAEnd
    dw RunMemEATestBody, BareMemEAEnd
    dw TimedVidramStart, TimedVidramEnd, PassVidramStart, PassVidramEnd
    dw RunVidramTestBody, BareVidramEnd
    dw TimedOpcodeStart, TimedOpcodeEnd, PassOpcodeStart, PassOpcodeEnd
    dw RunOpcodeTestBody, BareOpcodeEnd
    dw TimedGame3DStart, TimedGame3DEnd, PassGame3DStart, PassGame3DEnd
    dw RunGame3DTestBody, BareGame3DEnd
SymbolCount equ ($ - SymbolTable) / 2

; The three stubs the bodies call.
NearReturn:
    ret
FarReturn:
    retf
InterruptReturn:
    iret

; ---------------------------------------------------------------------------------------------
; Work data. Kept below 0101h and away from WorkBuffer's doubled offset, so that none of the
; addresses MemEATest loads and stores back is a cell the tick handler writes.
align 2
ScratchWord:        dw 0
ScratchByte:        db 0
                    db 0
BlockAPointer:      dw 0, 0
BlockBPointer:      dw 0, 0
VideoPointer:       dw 0, 0B800h
SavedInterruptFlag: dw 0            ; FLAGS bit 9 as found by PrecisionTimerStart
TimedCount:         dw 0
ReferenceCount:     dw 0
TimerOverflow:      db 0
                    db 0
TickCount:          dw 0
SavedTickVector:    dw 0, 0
ScoreCount:         dw 0, 0
SyncTicked:         db 0

    times 0200h - ($ - $$) db 0
WorkBuffer:
    times 516 db 0

; ---------------------------------------------------------------------------------------------
; Precision timer. Port accesses are separated by short jumps that flush the prefetch queue.
%macro IO_DELAY 1
  %rep %1
    jmp short $ + 2
  %endrep
%endmacro

; Channel 0, low then high byte, mode 2, binary; a full 65536 count.
%macro LOAD_CHANNEL0 0
    mov al, 34h
    out 43h, al
    IO_DELAY 3
    xor al, al
    out 40h, al
    IO_DELAY 1
    out 40h, al
%endmacro

PrecisionTimerStart:
    pushf
    pop ax
    and ax, 0200h
    mov [SavedInterruptFlag], ax
    sti
    LOAD_CHANNEL0
    IO_DELAY 10
    cli
    LOAD_CHANNEL0
    ret

PrecisionTimerStop:
    xor al, al
    out 43h, al
    IO_DELAY 1
    mov al, 0Ah
    out 20h, al
    IO_DELAY 1
    in al, 20h
    and al, 1
    mov [TimerOverflow], al
    sti
    IO_DELAY 1
    in al, 40h
    IO_DELAY 1
    mov ah, al
    in al, 40h
    xchg al, ah
    neg ax
    mov [TimedCount], ax
    mov word [ReferenceCount], 0
    mov cx, 16
.pair:
    cli
    call ReferenceStart
    call ReferenceStop
    loop .pair
    sti
    ; Rounded average; the carry of the addition re-enters through RCR.
    mov ax, [ReferenceCount]
    add ax, 8
    rcr ax, 1
    shr ax, 1
    shr ax, 1
    shr ax, 1
    mov [ReferenceCount], ax
    test word [SavedInterruptFlag], 0200h
    jnz .enable
    cli
    ret
.enable:
    sti
    ret

; Entered and left exactly like the real start, so each pair carries the same fixed cost.
ReferenceStart:
    LOAD_CHANNEL0
    ret

ReferenceStop:
    xor al, al
    out 43h, al
    IO_DELAY 3
    in al, 40h
    IO_DELAY 1
    mov ah, al
    in al, 40h
    xchg al, ah
    neg ax
    add [ReferenceCount], ax
    ret

; The DRAM refresh of PC/XT boards steals bus cycles at its own rhythm: timer channel 1
; requests a DMA cycle every 18 counts, and the 8237 takes a clock more for the cycle whose row
; address enters the next 256. Each timed test starts in the same relation to both, whatever
; ran before it: once the row address reaches a fixed value, channel 1 stops, the processor
; waits with HLT for a one-shot tick of channel 0 (taken by a handler of our own, so that the
; time of day does not move and no other handler's length enters), and channel 1 restarts with
; the count every BIOS gives it (18, mode 2) at a fixed distance from that tick. The memory
; goes without refresh for some 60 microseconds. Boards that refresh by their own logic show
; each refresh as a change of port 61h bit 4: the wait starts at one of those instead.
; With the tick masked or in service HLT would never end: then only the restart.
kSyncTicks equ 64
kRefreshCount equ 18
kRefreshRow equ 0
kTickVectorCell equ 08h * 4
; A row address lasts 72 clocks of a 4.77 MHz 8088: the poll reads it more often than that, and
; when the channel stops a row too late the next round comes at another phase. Without the
; controller the polls run out.
kRowPolls equ 2048
kRowTries equ 4
kLastRowPolls equ 8
kTogglePolls equ 256

SyncRefresh:
    pushf
    cli
    push es
    in al, 21h
    test al, 1
    jnz .restart
    mov al, 0Bh                     ; read the in-service register
    out 20h, al
    IO_DELAY 1
    in al, 20h
    mov ah, al
    mov al, 0Ah                     ; back to the request register
    out 20h, al
    test ah, 1
    jnz .restart
    xor ax, ax
    mov es, ax
    mov dx, kRowTries
.find_row:
    mov cx, kRowPolls
.row_before:
    out 0Ch, al                     ; the low byte next
    in al, 00h
    cmp al, kRefreshRow - 1
    loopne .row_before
    jne .board_refresh
    mov cx, kLastRowPolls
.row:
    out 0Ch, al
    in al, 00h
    cmp al, kRefreshRow
    loopne .row
    jne .board_refresh
    mov al, 54h                     ; channel 1 waits for its count: no refresh
    out 43h, al
    IO_DELAY 1
    out 0Ch, al
    in al, 00h
    cmp al, kRefreshRow
    je .one_shot
    ; One refresh came between: round again, unless that keeps happening.
    dec dx
    jz .one_shot
    IO_DELAY 1
    mov al, kRefreshCount
    out 41h, al
    jmp short .find_row
.board_refresh:
    in al, 61h
    and al, 10h
    mov ah, al
    mov cx, kTogglePolls
.toggle:
    in al, 61h
    and al, 10h
    cmp al, ah
    loope .toggle
.one_shot:
    push word [es:kTickVectorCell]
    push word [es:kTickVectorCell + 2]
    mov word [es:kTickVectorCell], SyncTick
    mov [es:kTickVectorCell + 2], cs
    mov al, 10h                     ; channel 0, low byte only, mode 0: one rising edge
    out 43h, al
    IO_DELAY 3
    mov al, kSyncTicks
    out 40h, al
    mov byte [SyncTicked], 0
    sti
.wait:
    hlt                             ; another interrupt may end it first
    cmp byte [SyncTicked], 0
    je .wait
    cli
    pop word [es:kTickVectorCell + 2]
    pop word [es:kTickVectorCell]
.restart:
    mov al, 54h
    out 43h, al
    IO_DELAY 3
    mov al, kRefreshCount
    out 41h, al
    ; Where the timer's start falls within a count is fixed now. A body shorter than one count
    ; (a Pentium 4's) can then come out a count below the reference average every time, which
    ; wraps to 54924 us; these reads move the start to where no shipped machine does that.
    in al, 61h
    in al, 61h
    in al, 61h
    pop es
    popf
    ret

SyncTick:
    mov byte [cs:SyncTicked], 1
    push ax
    mov al, 20h
    out 20h, al
    pop ax
    iret

%macro TIMER_START_FRAME 0
    pushf
    cli
    call PrecisionTimerStart
    popf
%endmacro

%macro TIMER_STOP_FRAME 0
    pushf
    cli
    call PrecisionTimerStop
    popf
%endmacro

%macro SET_BLOCK_POINTERS 0
    mov word [BlockAPointer], WorkBuffer
    mov [BlockAPointer + 2], ds
    mov word [BlockBPointer], WorkBuffer + 258
    mov [BlockBPointer + 2], ds
%endmacro

TimerStartFar:
    TIMER_START_FRAME
    retf

TimerStopFar:
    TIMER_STOP_FRAME
    retf

EmptyTiming:
    TIMER_START_FRAME
    TIMER_STOP_FRAME
    retf

; ---------------------------------------------------------------------------------------------
; The timed tests: set-up, timer start, the body, timer stop. The result is read from the
; timer state afterwards.
MemoryTest:
    push bp
    mov bp, sp
    SET_BLOCK_POINTERS
    call SyncRefresh
    TIMER_START_FRAME
TimedMemoryStart:
    MemoryTestBody
TimedMemoryEnd:
    TIMER_STOP_FRAME
    pop bp
    retf

MemEATest:
    push bp
    mov bp, sp
    call SyncRefresh
    TIMER_START_FRAME
TimedMemEAStart:
    MemEATestBody
TimedMemEAEnd:
    TIMER_STOP_FRAME
    pop bp
    retf

VidramTest:
    push bp
    mov bp, sp
    mov word [BlockAPointer], WorkBuffer
    mov [BlockAPointer + 2], ds
    call SyncRefresh
    TIMER_START_FRAME
TimedVidramStart:
    VidramTestBody
TimedVidramEnd:
    TIMER_STOP_FRAME
    pop bp
    retf

OpcodeTest:
    push bp
    mov bp, sp
    call SyncRefresh
    TIMER_START_FRAME
TimedOpcodeStart:
    OpcodeTestBody
TimedOpcodeEnd:
    TIMER_STOP_FRAME
    pop bp
    retf

Game3DTest:
    push bp
    mov bp, sp
    SET_BLOCK_POINTERS
    call SyncRefresh
    TIMER_START_FRAME
TimedGame3DStart:
    Game3DTestBody
TimedGame3DEnd:
    TIMER_STOP_FRAME
    pop bp
    retf

; ---------------------------------------------------------------------------------------------
; One untimed pass over the five bodies.
ScorePass:
    push bp
    mov bp, sp
    mov byte [ScratchByte], 12h
    mov word [ScratchWord], 1234h
    SET_BLOCK_POINTERS
PassMemoryStart:
    MemoryTestBody
PassMemoryEnd:
PassMemEAStart:
    MemEATestBody
PassMemEAEnd:
PassOpcodeStart:
    OpcodeTestBody
PassOpcodeEnd:
PassGame3DStart:
    Game3DTestBody
PassGame3DEnd:
PassVidramStart:
    VidramTestBody
PassVidramEnd:
    pop bp
    ret

ScorePassFar:
    call ScorePass
    retf

; Installed on INT 08h only while a Score is measured.
TickHandler:
    push ax
    push bx
    push cx
    push dx
    push si
    push di
    push ds
    push es
    push bp
    mov ax, cs
    mov ds, ax
    inc word [TickCount]
    pushf
    call far [SavedTickVector]
    pop bp
    pop es
    pop ds
    pop di
    pop si
    pop dx
    pop cx
    pop bx
    pop ax
    iret

; The Score loops. Passes are counted in memory because the bodies keep no register. Between
; two passes only the count and one comparison of TickCount run; the loop calls nothing but
; ScorePass. Entered with interrupts enabled: HLT waits for the tick.
%macro SCORE_SYNC 0
    mov word [ScoreCount], 0
    mov word [ScoreCount + 2], 0
    hlt
    mov word [TickCount], 0
%%wait:
    hlt
    cmp word [TickCount], 0
    je %%wait
    mov word [TickCount], 0
%endmacro

QuickScoreLoop:
    SCORE_SYNC
.pass:
    call ScorePass
    cmp word [TickCount], 0
    jne .done
    add word [ScoreCount], 1
    adc word [ScoreCount + 2], 0
    jmp short .pass
.done:
    mov ax, [ScoreCount]
    mov dx, [ScoreCount + 2]
    retf

FingerprintScoreLoop:
    SCORE_SYNC
.pass:
    call ScorePass
    cmp word [TickCount], 40
    jge .done
    add word [ScoreCount], 1
    adc word [ScoreCount + 2], 0
    jmp short .pass
.done:
    mov ax, [ScoreCount]
    mov dx, [ScoreCount + 2]
    retf

; ---------------------------------------------------------------------------------------------
; Bare bodies, for the engine's self-checks: nothing around them but the return.
RunMemoryTestBody:
    MemoryTestBody
BareMemoryEnd:
    retf
RunMemEATestBody:
    MemEATestBody
BareMemEAEnd:
    retf
RunVidramTestBody:
    VidramTestBody
BareVidramEnd:
    retf
RunOpcodeTestBody:
    OpcodeTestBody
BareOpcodeEnd:
    retf
RunGame3DTestBody:
    Game3DTestBody
BareGame3DEnd:
    retf

; ---------------------------------------------------------------------------------------------
align 2
RelocTable:
%assign reloc_index 0
%rep reloc_count
    dw reloc_ %+ reloc_index
  %assign reloc_index reloc_index + 1
%endrep
RelocCount equ ($ - RelocTable) / 2
