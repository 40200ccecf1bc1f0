; check.com: prints the machine state that trackdos.exe must leave behind, on one line:
;   mode=MM pitmax=NNNN vec1c=SSSS:OOOO
; mode: the BIOS video mode (int 10h 0Fh); pitmax: the largest count read back from channel 0
; of the timer over a few thousand samples (the divisor, give or take, so about FFFF at the
; BIOS's rate and about 174D at 200 Hz); vec1c: the real-mode vector of the user tick.
        org     100h
        bits    16
        cpu     386
start:
        mov     ah, 0Fh
        int     10h
        mov     [mode], al
        xor     bx, bx              ; largest count so far
        mov     cx, 20000
.sample:
        mov     al, 0               ; latch channel 0
        out     43h, al
        in      al, 40h
        mov     ah, al
        in      al, 40h
        xchg    al, ah
        cmp     ax, bx
        jbe     .next
        mov     bx, ax
.next:
        loop    .sample
        mov     [pitmax], bx
        mov     ax, 351Ch
        int     21h
        mov     [vecoff], bx
        mov     [vecseg], es
        mov     dx, s_mode
        call    puts
        mov     al, [mode]
        call    hex2
        mov     dx, s_pit
        call    puts
        mov     ax, [pitmax]
        call    hex4
        mov     dx, s_vec
        call    puts
        mov     ax, [vecseg]
        call    hex4
        mov     dl, ':'
        call    putc
        mov     ax, [vecoff]
        call    hex4
        mov     dx, s_eol
        call    puts
        mov     ax, 4C00h
        int     21h

puts:   mov     ah, 09h
        int     21h
        ret
putc:   mov     ah, 02h
        int     21h
        ret
hex4:   push    ax
        mov     al, ah
        call    hex2
        pop     ax
hex2:   push    ax
        shr     al, 4
        call    hex1
        pop     ax
hex1:   and     al, 0Fh
        add     al, '0'
        cmp     al, '9'
        jbe     .out
        add     al, 'A' - '9' - 1
.out:   mov     dl, al
        jmp     putc

s_mode  db      'mode=$'
s_pit   db      ' pitmax=$'
s_vec   db      ' vec1c=$'
s_eol   db      13, 10, '$'
mode    db      0
pitmax  dw      0
vecoff  dw      0
vecseg  dw      0
