; trackdos.exe: a 16-bit MZ loader with a small DPMI host of its own.
;
; The loader runs under plain real-mode DOS. It takes extended memory from the
; XMS driver, switches the CPU to 32-bit protected mode with flat selectors
; (base 0, limit 4 GiB), copies the program image into the extended memory block,
; applies the image's relocations and jumps to its entry. From then on it serves
; exactly what the program uses:
;   int 31h   0100h allocate conventional memory, 0300h simulate a real-mode
;             interrupt (host stack when SS:SP is 0), 0800h map a physical range;
;   int 21h   0Bh, 08h, 02h passed to DOS, 35h, 25h on the protected-mode
;             vectors 1Ch and 23h, 4Ch exit;
;   int 10h   passed to the BIOS (registers only);
;   hardware interrupts reflected to their real-mode handlers; the BIOS user tick
;   1Ch and the breaks (DOS's int 23h, the BIOS's Ctrl-Break int 1Bh) of real mode
;   called back into the protected-mode handlers the program set on 1Ch and 23h.
; Everything else is refused: unknown int 21h/31h functions return with carry set,
; other software interrupts and CPU exceptions end the program with a message.
;
; The program runs at privilege level 0 with interrupts enabled; all host code runs
; with interrupts disabled on the program's own stack. The master 8259 stays at
; vectors 08h-0Fh, so the host tells a timer or keyboard interrupt from a CPU
; exception by reading the controller's in-service register.
;
; Build: nasm -f bin -DIMAGE='"image.bin"' -DRELOCS='"relocs.bin"'
;        -DLINK_BASE=0x400000 -o trackdos.exe dpmihost.asm

        cpu     586

%ifndef IMAGE
%error "define IMAGE as the flat program image"
%endif
%ifndef RELOCS
%error "define RELOCS as the relocation table of the image"
%endif
%ifndef LINK_BASE
%error "define LINK_BASE as the address the image was linked at"
%endif

SEL_FCODE       equ 08h             ; flat 32-bit code, the program's CS
SEL_FDATA       equ 10h             ; flat 32-bit data, the program's DS/ES/SS
SEL_LCODE       equ 18h             ; 32-bit host code, base = loader segment
SEL_LCODE16     equ 20h             ; 16-bit host code for the way back to real mode
SEL_LDATA       equ 28h             ; 16-bit host data, base = loader segment, 64 KiB
SEL_DOS0        equ 30h             ; first selector for conventional-memory blocks
DOS_SELS        equ 8

IMAGE_MAGIC     equ 494B5254h       ; 'TRKI'
EXIT_FAULT      equ 3
EXIT_NOSTART    equ 1

; The 50-byte real-mode register record of DPMI 0.9.
R_EDI   equ 0
R_ESI   equ 4
R_EBP   equ 8
R_EBX   equ 16
R_EDX   equ 20
R_ECX   equ 24
R_EAX   equ 28
R_FLAGS equ 32
R_ES    equ 34
R_DS    equ 36
R_FS    equ 38
R_GS    equ 40
R_IP    equ 42
R_CS    equ 44
R_SP    equ 46
R_SS    equ 48

; The frame a host entry builds on the program's stack:
; gs fs es ds (pushed as dwords), pushad, the vector, then the CPU's frame.
F_GS    equ 0
F_FS    equ 4
F_ES    equ 8
F_DS    equ 12
F_EDI   equ 16
F_ESI   equ 20
F_EBP   equ 24
F_EBX   equ 32
F_EDX   equ 36
F_ECX   equ 40
F_EAX   equ 44
F_VEC   equ 48
F_EIP   equ 52
F_CS    equ 56
F_EFL   equ 60

CARRY   equ 1
ARITH_FLAGS equ 08D5h               ; OF SF ZF AF PF CF

%macro host_entry 0                 ; save the program's registers, reach host data
        pushad
        push    ds
        push    es
        push    fs
        push    gs
        mov     ax, SEL_LDATA
        mov     ds, ax
        cld
%endmacro

%macro trace 1                     ; debugging: counters in the text screen's last row
%ifdef TRACE
        push    eax
        mov     eax, %1
        call    trace_show
        pop     eax
%endif
%endmacro

%macro rtrace 1                    ; the same from real mode: a letter in the last row
%ifdef TRACE
        push    es
        push    word 0B800h
        pop     es
        mov     byte [es:24 * 160 + 70 * 2 + %1 * 2], 'A' + %1
        pop     es
%endif
%endmacro

%macro host_return 0
        pop     gs
        pop     fs
        pop     es
        pop     ds
        popad
        add     esp, 4
        iretd
%endmacro

; ---------------------------------------------------------------------------
; MZ header: one load module, no relocations, CS:IP and SS:SP in its first segment.
        section mzhdr start=0
        bits    16
FILESIZE equ 32 + LOADSIZE
        db      'MZ'
        dw      FILESIZE % 512
        dw      (FILESIZE + 511) / 512
        dw      0                   ; relocation entries
        dw      2                   ; header paragraphs
        dw      10h                 ; extra paragraphs needed
        dw      10h                 ; extra paragraphs wanted
        dw      0                   ; SS
        dw      rm_stack_top - base ; SP
        dw      0                   ; checksum
        dw      start - base        ; IP
        dw      0                   ; CS
        dw      1Ch                 ; relocation table offset
        dw      0                   ; overlay
        times 32 - ($ - $$) db 0

; ---------------------------------------------------------------------------
        section loader follows=mzhdr vstart=0
base:
LOADSIZE equ load_end - base

; ---------------------------------------------------------------------------
; Real-mode start.
        bits    16
start:
        mov     ax, cs
        mov     ds, ax
        mov     [psp_seg], es
        mov     [loader_seg], ax
        mov     [rm_ss], ax
        call    check_386
        jc      fail_cpu
        ; The program computes in double precision on the x87: a coprocessor answers
        ; fninit by clearing its status word.
        fninit
        mov     word [fpu_probe], 5A5Ah
        fnstsw  [fpu_probe]
        cmp     word [fpu_probe], 0
        jne     fail_fpu
        smsw    ax
        test    al, 1
        jnz     fail_v86
        ; Give back the conventional memory DOS handed us beyond the load module,
        ; so that int 31h 0100h can allocate from it.
        mov     bx, ds
        sub     bx, [psp_seg]
        add     bx, (LOADSIZE + 15) / 16 + 10h
        mov     es, [psp_seg]
        mov     ah, 4Ah
        int     21h
        movzx   eax, word [loader_seg]
        shl     eax, 4
        mov     [loader_lin], eax
        cmp     dword [image + 0], IMAGE_MAGIC
        jne     fail_image
        mov     eax, [image + 8]
        cmp     eax, image_end - image
        ja      fail_image
        call    xms_setup
        jc      start_failed
        call    hook_real_vectors
        call    build_tables

        cli
        lgdt    [gdtr]
        lidt    [idtr_pm]
        mov     eax, cr0
        or      al, 1
        mov     cr0, eax
        jmp     dword SEL_LCODE:pm_start

; CF set when the CPU is older than a 386.
check_386:
        pushf
        pop     ax
        mov     cx, ax
        and     ax, 0FFFh
        push    ax
        popf
        pushf
        pop     ax
        and     ax, 0F000h
        cmp     ax, 0F000h          ; 8086/80186 keep bits 12-15 set
        je      .old
        mov     ax, cx
        or      ax, 7000h
        push    ax
        popf
        pushf
        pop     ax
        test    ax, 7000h           ; a 286 in real mode keeps them clear
        jz      .old
        push    cx
        popf
        clc
        ret
.old:
        push    cx
        popf
        stc
        ret

; Finds the XMS driver, allocates and locks the block, enables A20.
; CF and DX = message on failure.
xms_setup:
        mov     ax, 4300h
        int     2Fh
        cmp     al, 80h
        mov     dx, msg_noxms
        jne     .fail
        mov     ax, 4310h
        int     2Fh
        mov     [xms_entry], bx
        mov     [xms_entry + 2], es
        ; image and bss, heap and stack, and 4 KiB to align the start
        mov     eax, [image + 12]
        add     eax, [image + 16]
        add     eax, 4096 + 1023
        shr     eax, 10
        mov     dx, msg_nomem
        cmp     eax, 0FFFFh
        ja      .fail
        mov     [xms_kib], ax
        mov     dx, ax
        mov     ah, 09h
        call    far [xms_entry]
        cmp     ax, 1
        jne     .nomem
        mov     [xms_handle], dx
        or      byte [xms_state], 1
        mov     ah, 0Ch
        mov     dx, [xms_handle]
        call    far [xms_entry]
        cmp     ax, 1
        jne     .nolock
        or      byte [xms_state], 2
        mov     [emb_lin], bx
        mov     [emb_lin + 2], dx
        mov     ah, 05h
        call    far [xms_entry]
        cmp     ax, 1
        jne     .noa20
        or      byte [xms_state], 4
        mov     eax, [emb_lin]
        add     eax, 4095
        and     eax, ~4095
        mov     [load_base], eax
        movzx   eax, word [xms_kib]
        shl     eax, 10
        add     eax, [emb_lin]
        and     eax, ~15
        mov     [block_end], eax
        clc
        ret
.nomem:
        mov     dx, msg_nomem
        jmp     .fail
.nolock:
        mov     dx, msg_nolock
        jmp     .fail
.noa20:
        mov     dx, msg_noa20
.fail:
        stc
        ret

; The real-mode vectors the host owns while the program runs.
hook_real_vectors:
        mov     ax, 351Ch
        int     21h
        mov     [old_1c], bx
        mov     [old_1c + 2], es
        mov     ax, 3523h
        int     21h
        mov     [old_23], bx
        mov     [old_23 + 2], es
        mov     ax, 351Bh
        int     21h
        mov     [old_1b], bx
        mov     [old_1b + 2], es
        mov     ax, 251Ch
        mov     dx, rm_hook_1c
        int     21h
        mov     ax, 251Bh
        mov     dx, rm_hook_1b
        int     21h
        mov     ax, 2523h
        mov     dx, rm_hook_23
        int     21h
        ret

; Puts the loader's linear address into its descriptors and table registers.
build_tables:
        mov     eax, [loader_lin]
        mov     bx, gdt + SEL_LCODE
        call    .set_base
        mov     bx, gdt + SEL_LCODE16
        call    .set_base
        mov     bx, gdt + SEL_LDATA
        call    .set_base
        mov     eax, [loader_lin]
        add     eax, gdt
        mov     [gdtr + 2], eax
        mov     eax, [loader_lin]
        add     eax, idt
        mov     [idtr_pm + 2], eax
        ret
.set_base:
        mov     [bx + 2], ax
        shr     eax, 16
        mov     [bx + 4], al
        mov     [bx + 7], ah
        mov     eax, [loader_lin]
        ret

fail_cpu:
        mov     dx, msg_cpu
        jmp     start_failed
fail_fpu:
        mov     dx, msg_fpu
        jmp     start_failed
fail_v86:
        mov     dx, msg_v86
        jmp     start_failed
fail_image:
        mov     dx, msg_image
start_failed:
        push    dx
        call    xms_release
        pop     dx
        mov     ah, 09h
        int     21h
        mov     ax, 4C00h + EXIT_NOSTART
        int     21h

; Undoes whatever xms_setup achieved.
xms_release:
        test    byte [xms_state], 4
        jz      .a20
        mov     ah, 06h
        call    far [xms_entry]
.a20:
        test    byte [xms_state], 2
        jz      .lock
        mov     ah, 0Dh
        mov     dx, [xms_handle]
        call    far [xms_entry]
.lock:
        test    byte [xms_state], 1
        jz      .done
        mov     ah, 0Ah
        mov     dx, [xms_handle]
        call    far [xms_entry]
.done:
        mov     byte [xms_state], 0
        ret

; ---------------------------------------------------------------------------
; Real-mode handlers installed while the program runs.

; DOS calls int 23h when it finds Ctrl-C or Ctrl-Break. With a protected-mode
; handler installed it runs there; without one, returning with iret makes DOS go
; on, and the pending break then reads as key 03h (see int 21h 0Bh and 08h).
; The BIOS raises int 1Bh on Ctrl-Break from its keyboard handler. It is the same break
; as DOS's int 23h, taken where it happens (DOSBox's DOS never checks for it).
rm_hook_1b:
rm_hook_23:
        cmp     byte [cs:pm23_installed], 0
        jne     .callback
        mov     byte [cs:break_pending], 1
        iret
.callback:
        cli
        push    ds
        push    es
        push    fs
        push    gs
        pushad
        mov     bl, 23h
        jmp     rm_callback

; The BIOS user tick, chained to the old handler unless the program set its own.
rm_hook_1c:
        cmp     byte [cs:pm1c_installed], 0
        jne     .callback
        jmp     far [cs:old_1c]
.callback:
        cli
        push    ds
        push    es
        push    fs
        push    gs
        pushad
        mov     bl, 1Ch

; Switch to protected mode on the stack below the suspended protected-mode code,
; raise the interrupt BL there, and come back. The real-mode stack in use here
; becomes the one for real-mode calls the handler makes.
rm_callback:
        mov     ax, cs
        mov     ds, ax
        push    word [rm_ss]
        push    word [rm_sp]
        mov     [rm_sp], sp
        mov     [rm_ss], ss
        lidt    [idtr_pm]
        mov     eax, cr0
        or      al, 1
        mov     cr0, eax
        jmp     dword SEL_LCODE:cb32
cb16:
        mov     ax, SEL_LDATA
        mov     ds, ax
        mov     es, ax
        mov     fs, ax
        mov     gs, ax
        mov     ss, ax
        mov     eax, cr0
        and     al, 0FEh
        mov     cr0, eax
        push    word [loader_seg]
        push    word .real
        retf
.real:
        mov     ax, cs
        mov     ds, ax
        lidt    [idtr_rm]
        lss     sp, [rm_sp]
        pop     word [rm_sp]
        pop     word [rm_ss]
        popad
        pop     gs
        pop     fs
        pop     es
        pop     ds
        iret

        bits    32
cb32:
        mov     ax, SEL_LDATA
        mov     ds, ax
        mov     ax, SEL_FDATA
        mov     ss, ax
        mov     esp, [pm_sp]
        mov     es, ax
        mov     fs, ax
        mov     gs, ax
        trace   4
        cmp     bl, 1Ch
        jne     .break
        int     1Ch
        jmp     .done
.break:
        int     23h
.done:
        cli
        jmp     SEL_LCODE16:cb16

; ---------------------------------------------------------------------------
; Protected-mode start: copy the image up, relocate it, clear the rest of the
; block and enter the program with interrupts enabled.
pm_start:
        mov     ax, SEL_LDATA
        mov     ds, ax
        mov     ax, SEL_FDATA
        mov     es, ax
        mov     fs, ax
        mov     gs, ax
        mov     ss, ax
        mov     esp, [block_end]
        push    dword 2             ; clear NT and IOPL that real mode may leave set:
        popfd                       ; with NT an iretd would mean a task switch
        cld
        mov     esi, [loader_lin]
        add     esi, image
        mov     edi, [load_base]
        mov     ecx, [image + 8]
        mov     edx, [block_end]
        mov     ebx, [loader_lin]
        add     ebx, relocs
        mov     ebp, [load_base]
        mov     ax, SEL_FDATA       ; no stack use from here on: the fill clears it
        mov     ds, ax
        rep     movsb
        mov     ecx, edx
        sub     ecx, edi
        xor     eax, eax
        rep     stosb
        mov     edx, ebp
        sub     edx, LINK_BASE
        mov     ecx, [ebx]
        add     ebx, 4
.reloc:
        test    ecx, ecx
        jz      .relocated
        mov     eax, [ebx]
        add     ebx, 4
        add     [ebp + eax], edx
        dec     ecx
        jmp     .reloc
.relocated:
        mov     ax, SEL_LDATA
        mov     ds, ax
        mov     ebx, [block_end]    ; the program's memory ends here
        mov     ecx, [load_base]    ; and starts here
        mov     eax, [image + 4]
        add     eax, ecx
        push    dword 202h
        push    dword SEL_FCODE
        push    eax
        mov     ax, SEL_FDATA
        mov     ds, ax
        xor     eax, eax
        xor     edx, edx
        xor     esi, esi
        xor     edi, edi
        xor     ebp, ebp
        iretd

; ---------------------------------------------------------------------------
; call_rm: runs the real-mode interrupt rm_vec with the registers of rm_regs and
; stores the registers it returns there. Protected mode, interrupts disabled,
; DS = SEL_LDATA, SS = SEL_FDATA. Uses the record's SS:SP unless it is 0, then
; the host's real-mode stack. Clobbers all registers.
call_rm:
        push    dword [pm_sp]
        mov     [pm_sp], esp
        jmp     SEL_LCODE16:.r16
        bits    16
.r16:
        mov     ax, SEL_LDATA
        mov     ds, ax
        mov     es, ax
        mov     fs, ax
        mov     gs, ax
        mov     ss, ax
        mov     eax, cr0
        and     al, 0FEh
        mov     cr0, eax
        push    word [loader_seg]
        push    word .real
        retf
.real:
        mov     ax, cs
        mov     ds, ax
        lidt    [idtr_rm]
        cmp     dword [rm_regs + R_SP], 0
        je      .host_stack
        lss     sp, [rm_regs + R_SP]
        jmp     .stack_set
.host_stack:
        lss     sp, [rm_sp]
.stack_set:
        xor     ax, ax
        mov     es, ax
        movzx   bx, byte [rm_vec]
        shl     bx, 2
        mov     eax, [es:bx]
        mov     [rm_target], eax
        mov     es, [rm_regs + R_ES]
        mov     fs, [rm_regs + R_FS]
        mov     gs, [rm_regs + R_GS]
        mov     edi, [rm_regs + R_EDI]
        mov     esi, [rm_regs + R_ESI]
        mov     ebp, [rm_regs + R_EBP]
        mov     ebx, [rm_regs + R_EBX]
        mov     edx, [rm_regs + R_EDX]
        mov     ecx, [rm_regs + R_ECX]
        mov     eax, [rm_regs + R_EAX]
        push    word [rm_regs + R_FLAGS]
        mov     ds, [rm_regs + R_DS]
        call    far [cs:rm_target]
        pushf
        cli
        mov     [cs:rm_regs + R_EAX], eax
        mov     [cs:rm_regs + R_ECX], ecx
        mov     [cs:rm_regs + R_EDX], edx
        mov     [cs:rm_regs + R_EBX], ebx
        mov     [cs:rm_regs + R_EBP], ebp
        mov     [cs:rm_regs + R_ESI], esi
        mov     [cs:rm_regs + R_EDI], edi
        pop     word [cs:rm_regs + R_FLAGS]
        mov     [cs:rm_regs + R_DS], ds
        mov     [cs:rm_regs + R_ES], es
        mov     [cs:rm_regs + R_FS], fs
        mov     [cs:rm_regs + R_GS], gs
        mov     ax, cs
        mov     ds, ax
        lidt    [idtr_pm]
        mov     eax, cr0
        or      al, 1
        mov     cr0, eax
        jmp     dword SEL_LCODE:.back
        bits    32
.back:
        mov     ax, SEL_LDATA
        mov     ds, ax
        mov     ax, SEL_FDATA
        mov     es, ax
        mov     fs, ax
        mov     gs, ax
        mov     ss, ax
        mov     esp, [pm_sp]
        pop     dword [pm_sp]
        ret

; Fills rm_regs for a plain pass-through: the program's general registers and
; flags, segment registers at the loader, host stack. EBP = host frame (on the
; program's stack, so addressed through SS).
regs_from_frame:
        mov     eax, [ebp + F_EDI]
        mov     [rm_regs + R_EDI], eax
        mov     eax, [ebp + F_ESI]
        mov     [rm_regs + R_ESI], eax
        mov     eax, [ebp + F_EBP]
        mov     [rm_regs + R_EBP], eax
        mov     eax, [ebp + F_EBX]
        mov     [rm_regs + R_EBX], eax
        mov     eax, [ebp + F_EDX]
        mov     [rm_regs + R_EDX], eax
        mov     eax, [ebp + F_ECX]
        mov     [rm_regs + R_ECX], eax
        mov     eax, [ebp + F_EAX]
        mov     [rm_regs + R_EAX], eax
        mov     eax, [ebp + F_EFL]
        mov     [rm_regs + R_FLAGS], ax
        mov     ax, [loader_seg]
        mov     [rm_regs + R_ES], ax
        mov     [rm_regs + R_DS], ax
        mov     [rm_regs + R_FS], ax
        mov     [rm_regs + R_GS], ax
        mov     dword [rm_regs + R_SP], 0
        ret

; Copies the general registers and arithmetic flags of rm_regs into the frame.
regs_to_frame:
        mov     eax, [rm_regs + R_EDI]
        mov     [ebp + F_EDI], eax
        mov     eax, [rm_regs + R_ESI]
        mov     [ebp + F_ESI], eax
        mov     eax, [rm_regs + R_EBP]
        mov     [ebp + F_EBP], eax
        mov     eax, [rm_regs + R_EBX]
        mov     [ebp + F_EBX], eax
        mov     eax, [rm_regs + R_EDX]
        mov     [ebp + F_EDX], eax
        mov     eax, [rm_regs + R_ECX]
        mov     [ebp + F_ECX], eax
        mov     eax, [rm_regs + R_EAX]
        mov     [ebp + F_EAX], eax
        movzx   eax, word [rm_regs + R_FLAGS]
        and     eax, ARITH_FLAGS
        and     dword [ebp + F_EFL], ~ARITH_FLAGS
        or      [ebp + F_EFL], eax
        ret

; Passes the frame's interrupt to real mode with its general registers.
pass_frame:
        call    regs_from_frame
        mov     eax, [ebp + F_VEC]
        mov     [rm_vec], al
        push    ebp
        call    call_rm
        pop     ebp
        jmp     regs_to_frame

; Sets or clears the carry of the program's flags.
%macro set_carry 0
        or      dword [ebp + F_EFL], CARRY
%endmacro
%macro clear_carry 0
        and     dword [ebp + F_EFL], ~CARRY
%endmacro

; EAX = base of the selector in AX (0 for anything the host did not hand out).
selector_base:
        movzx   eax, ax
        and     al, 0F8h
        cmp     eax, gdt_end - gdt
        jae     .none
        push    ebx
        mov     ebx, eax
        mov     al, [gdt + ebx + 7]
        mov     ah, al
        mov     al, [gdt + ebx + 4]
        shl     eax, 16
        mov     ax, [gdt + ebx + 2]
        pop     ebx
        ret
.none:
        xor     eax, eax
        ret

; ---------------------------------------------------------------------------
; Interrupt entries. Each vector has a 10-byte stub that pushes its number.
stubs:
%assign v 0
%rep 256
        push    strict dword v
%if v == 10h || v == 1Ch || v == 23h
        jmp     strict near pm_pass_int
%elif v == 21h
        jmp     strict near pm_int21
%elif v == 31h
        jmp     strict near pm_int31
%elif v >= 8 && v <= 0Fh
        jmp     strict near pm_irq_or_fault
%elif v >= 70h && v <= 77h
        jmp     strict near pm_irq
%elif v < 20h
        jmp     strict near pm_fault
%else
        jmp     strict near pm_unsupported
%endif
%assign v v + 1
%endrep
STUB_1C equ stubs + 1Ch * 10
STUB_23 equ stubs + 23h * 10

; Vectors 08h-0Fh: a hardware interrupt when the master 8259 has it in service.
pm_irq_or_fault:
        push    eax
        push    ecx
        mov     ecx, [esp + 8]
        sub     ecx, 8
        mov     al, 0Bh             ; read the in-service register next
        out     20h, al
        in      al, 20h
        mov     ah, al
        mov     al, 0Ah             ; and back to the request register
        out     20h, al
        mov     al, 1
        shl     al, cl
        test    ah, al
        pop     ecx
        pop     eax
        jnz     pm_irq
        cmp     dword [esp], 0Fh    ; a spurious IRQ 7: no CPU exception uses 0Fh
        jne     pm_fault
        add     esp, 4
        iretd

; A hardware interrupt: run its real-mode handler as the interrupt would.
pm_irq:
        host_entry
        trace   0
        mov     ebp, esp
        mov     eax, [ebp + F_VEC]
        mov     [rm_vec], al
        mov     word [rm_regs + R_FLAGS], 0002h
        mov     ax, [loader_seg]
        mov     [rm_regs + R_DS], ax
        mov     [rm_regs + R_ES], ax
        mov     [rm_regs + R_FS], ax
        mov     [rm_regs + R_GS], ax
        mov     dword [rm_regs + R_SP], 0
        call    call_rm
        host_return

; int 10h, and int 1Ch while no protected-mode handler is set: to real mode.
pm_pass_int:
        host_entry
        trace   3
        mov     ebp, esp
        call    pass_frame
        host_return

; ---------------------------------------------------------------------------
; int 21h from protected mode.
pm_int21:
        host_entry
        trace   1
        mov     ebp, esp
        mov     eax, [ebp + F_EAX]
        cmp     ah, 0Bh
        je      .status
        cmp     ah, 08h
        je      .read
        cmp     ah, 02h
        je      .pass
        cmp     ah, 25h
        je      .setvec
        cmp     ah, 35h
        je      .getvec
        cmp     ah, 4Ch
        je      .exit
        mov     word [ebp + F_EAX], 1   ; invalid function
        set_carry
        host_return
.pass:
        call    pass_frame
        host_return
.status:
        cmp     byte [break_pending], 0
        jne     .status_break
        call    pass_frame
        cmp     byte [break_pending], 0
        jne     .status_break
        host_return
.status_break:
        mov     byte [ebp + F_EAX], 0FFh
        host_return
.read:
        cmp     byte [break_pending], 0
        jne     .read_break
        call    pass_frame
        host_return
.read_break:
        ; The break is the key; what the keyboard still holds of it goes too.
        mov     byte [break_pending], 0
        mov     dword [ebp + F_EAX], 0C00h
        call    pass_frame
        mov     byte [ebp + F_EAX], 03h
        host_return
.setvec:
        ; Only the vectors whose real-mode interrupt the host calls back.
        mov     ebx, pm1c_installed
        mov     edi, STUB_1C - base
        cmp     al, 1Ch
        je      .setvec_ok
        mov     ebx, pm23_installed
        mov     edi, STUB_23 - base
        cmp     al, 23h
        jne     .refuse
.setvec_ok:
        movzx   eax, al
        mov     ecx, [ebp + F_EDX]
        mov     dx, [ebp + F_DS]
        mov     [idt + eax * 8 + 0], cx
        mov     [idt + eax * 8 + 2], dx
        shr     ecx, 16
        mov     [idt + eax * 8 + 6], cx
        mov     byte [ebx], 1
        cmp     dx, SEL_LCODE
        jne     .set_done
        cmp     [ebp + F_EDX], edi
        jne     .set_done
        mov     byte [ebx], 0               ; the host's own entry is back
.set_done:
        host_return
.getvec:
        movzx   eax, al
        mov     cx, [idt + eax * 8 + 6]
        shl     ecx, 16
        mov     cx, [idt + eax * 8 + 0]
        mov     [ebp + F_EBX], ecx
        mov     cx, [idt + eax * 8 + 2]
        mov     [ebp + F_ES], cx
        host_return
.refuse:
        mov     word [ebp + F_EAX], 1
        set_carry
        host_return
.exit:
        mov     [exit_code], al
        mov     byte [exit_kind], 0
        jmp     leave_pm

; ---------------------------------------------------------------------------
; int 31h, the DPMI functions the program uses.
pm_int31:
        host_entry
        trace   2
        mov     ebp, esp
        mov     eax, [ebp + F_EAX]
        cmp     ax, 0100h
        je      .alloc_dos
        cmp     ax, 0300h
        je      .real_int
        cmp     ax, 0800h
        je      .map_phys
        mov     word [ebp + F_EAX], 8001h   ; unsupported function
        set_carry
        host_return
.invalid:
        mov     word [ebp + F_EAX], 8021h   ; invalid value
        set_carry
        host_return

.alloc_dos:
        xor     ebx, ebx
.find_sel:
        cmp     byte [dos_sel_used + ebx], 0
        je      .sel_found
        inc     ebx
        cmp     ebx, DOS_SELS
        jb      .find_sel
        mov     word [ebp + F_EAX], 8011h   ; descriptor unavailable
        set_carry
        host_return
.sel_found:
        push    ebx
        call    regs_from_frame
        mov     byte [rm_vec], 21h
        mov     byte [rm_regs + R_EAX + 1], 48h
        push    ebp
        call    call_rm
        pop     ebp
        pop     ebx
        test    byte [rm_regs + R_FLAGS], CARRY
        jz      .dos_ok
        mov     ax, [rm_regs + R_EAX]
        mov     [ebp + F_EAX], ax
        mov     ax, [rm_regs + R_EBX]
        mov     [ebp + F_EBX], ax           ; largest block available
        set_carry
        host_return
.dos_ok:
        mov     byte [dos_sel_used + ebx], 1
        lea     edi, [gdt + SEL_DOS0 + ebx * 8]
        movzx   eax, word [ebp + F_EBX]     ; paragraphs
        shl     eax, 4
        dec     eax                         ; limit (a block of 0 paragraphs: 0)
        jns     .limit_ok
        xor     eax, eax
.limit_ok:
        mov     [edi + 0], ax
        shr     eax, 16
        and     al, 0Fh
        or      al, 40h                     ; 32-bit, byte granular
        mov     [edi + 6], al
        movzx   eax, word [rm_regs + R_EAX] ; segment
        mov     [ebp + F_EAX], ax
        shl     eax, 4
        mov     [edi + 2], ax
        shr     eax, 16
        mov     [edi + 4], al
        mov     byte [edi + 5], 92h
        mov     byte [edi + 7], 0
        lea     eax, [SEL_DOS0 + ebx * 8]
        mov     [ebp + F_EDX], ax
        clear_carry
        host_return

.real_int:
        test    word [ebp + F_ECX], 0FFFFh  ; words for the real-mode stack
        jnz     .invalid
        mov     ax, [ebp + F_ES]
        call    selector_base
        add     eax, [ebp + F_EDI]
        mov     [rc_record], eax
        push    esi
        push    es
        mov     esi, eax
        mov     ax, SEL_LDATA
        mov     es, ax
        mov     edi, rm_regs
        mov     ax, SEL_FDATA
        push    ds
        mov     ds, ax
        mov     ecx, 50
        rep     movsb
        pop     ds
        pop     es
        pop     esi
        mov     al, [ebp + F_EBX]
        mov     [rm_vec], al
        push    ebp
        call    call_rm
        pop     ebp
        ; Everything but CS:IP and SS:SP goes back to the record.
        push    esi
        push    es
        mov     ax, SEL_FDATA
        mov     es, ax
        mov     esi, rm_regs
        mov     edi, [rc_record]
        mov     ecx, R_IP
        rep     movsb
        pop     es
        pop     esi
        clear_carry
        host_return

.map_phys:
        mov     cx, [ebp + F_EBX]
        shl     ecx, 16
        mov     cx, [ebp + F_ECX]           ; physical address
        mov     dx, [ebp + F_ESI]
        shl     edx, 16
        mov     dx, [ebp + F_EDI]           ; size
        test    edx, edx
        jz      .invalid
        dec     edx
        add     edx, ecx
        jc      .invalid                    ; past 4 GiB
        ; Paging is off: the linear address is the physical one.
        clear_carry
        host_return

; ---------------------------------------------------------------------------
; CPU exceptions and refused interrupts end the program with a message.
pm_fault:
        cli
        trace   5
        push    eax
        mov     ax, SEL_LDATA
        mov     ds, ax
        pop     eax
        mov     eax, [esp]
        mov     [fault_vec], eax
        mov     dword [fault_err], -1
        cmp     eax, 8
        je      .with_code
        cmp     eax, 17
        je      .with_code
        cmp     eax, 10
        jb      .no_code
        cmp     eax, 14
        ja      .no_code
.with_code:
        mov     eax, [esp + 4]
        mov     [fault_err], eax
        add     esp, 4
.no_code:
        mov     eax, [esp + 4]
        mov     [fault_eip], eax
        mov     eax, [esp + 8]
        mov     [fault_cs], eax
        mov     byte [exit_kind], 1
        mov     byte [exit_code], EXIT_FAULT
        jmp     leave_pm

pm_unsupported:
        cli
        push    eax
        mov     ax, SEL_LDATA
        mov     ds, ax
        pop     eax
        mov     eax, [esp]
        mov     [fault_vec], eax
        mov     eax, [esp + 4]
        sub     eax, 2                      ; the int instruction itself
        mov     [fault_eip], eax
        mov     eax, [esp + 8]
        mov     [fault_cs], eax
        mov     byte [exit_kind], 2
        mov     byte [exit_code], EXIT_FAULT
        jmp     leave_pm

; ---------------------------------------------------------------------------
; The way out: give the real-mode vectors back, return to real mode for good.
leave_pm:
        cli
        trace   6
        mov     ax, SEL_LDATA
        mov     ds, ax
        mov     ax, SEL_FDATA
        mov     es, ax
        mov     byte [pm1c_installed], 0
        mov     byte [pm23_installed], 0
        mov     eax, [old_1c]
        mov     [es:1Ch * 4], eax
        mov     eax, [old_23]
        mov     [es:23h * 4], eax
        mov     eax, [old_1b]
        mov     [es:1Bh * 4], eax
        jmp     SEL_LCODE16:.x16
        bits    16
.x16:
        mov     ax, SEL_LDATA
        mov     ds, ax
        mov     es, ax
        mov     fs, ax
        mov     gs, ax
        mov     ss, ax
        mov     eax, cr0
        and     al, 0FEh
        mov     cr0, eax
        push    word [loader_seg]
        push    word .real
        retf
.real:
        mov     ax, cs
        mov     ds, ax
        mov     es, ax
        mov     ss, ax
        mov     sp, rm_stack_top
        lidt    [idtr_rm]
        rtrace  0
        sti
        call    xms_release
        rtrace  1
        cmp     byte [exit_kind], 0
        je      .exit
        ; A fault: the standard timer rate, text mode, then the message.
        mov     al, 36h
        out     43h, al
        xor     al, al
        out     40h, al
        out     40h, al
        mov     ax, 0003h
        int     10h
        mov     dx, msg_fault
        cmp     byte [exit_kind], 1
        je      .kind
        mov     dx, msg_unsupported
.kind:
        mov     ah, 09h
        int     21h
        mov     eax, [fault_vec]
        mov     cx, 2
        call    print_hex
        mov     dx, msg_at
        mov     ah, 09h
        int     21h
        mov     eax, [fault_cs]
        mov     cx, 4
        call    print_hex
        mov     dl, ':'
        mov     ah, 02h
        int     21h
        mov     eax, [fault_eip]
        mov     cx, 8
        call    print_hex
        mov     dx, msg_link
        mov     ah, 09h
        int     21h
        mov     eax, [fault_eip]
        sub     eax, [load_base]
        add     eax, LINK_BASE
        mov     cx, 8
        call    print_hex
        mov     dl, ')'
        mov     ah, 02h
        int     21h
        cmp     dword [fault_err], -1
        je      .eol
        mov     dx, msg_code
        mov     ah, 09h
        int     21h
        mov     eax, [fault_err]
        mov     cx, 4
        call    print_hex
.eol:
        mov     dx, msg_eol
        mov     ah, 09h
        int     21h
.exit:
        rtrace  2
        mov     ah, 4Ch
        mov     al, [exit_code]
        int     21h

; Prints the low CX hex digits of EAX.
print_hex:
        mov     ebx, eax
        mov     ax, 8
        sub     ax, cx
        shl     ax, 2
        xchg    ax, cx
        shl     ebx, cl
        mov     cx, ax
.digit:
        rol     ebx, 4
        mov     dl, bl
        and     dl, 0Fh
        add     dl, '0'
        cmp     dl, '9'
        jbe     .out
        add     dl, 'A' - '9' - 1
.out:
        mov     ah, 02h
        int     21h
        loop    .digit
        ret

%ifdef TRACE
        bits    32
trace_show:
        push    es
        push    ds
        push    ebx
        push    ecx
        push    edx
        push    edi
        mov     bx, SEL_LDATA
        mov     ds, bx
        mov     bx, SEL_FDATA
        mov     es, bx
        inc     dword [trace_count + eax * 4]
        mov     edi, 0B8000h + 24 * 160
        xor     ebx, ebx
.counter:
        mov     edx, [trace_count + ebx * 4]
        mov     ecx, 8
.digit:
        rol     edx, 4
        mov     al, dl
        and     al, 0Fh
        add     al, '0'
        cmp     al, '9'
        jbe     .put
        add     al, 7
.put:
        mov     ah, 4Fh
        stosw
        loop    .digit
        mov     ax, 0720h
        stosw
        inc     ebx
        cmp     ebx, 8
        jb      .counter
        pop     edi
        pop     edx
        pop     ecx
        pop     ebx
        pop     ds
        pop     es
        ret
        align   4
trace_count     times 8 dd 0
%endif

; ---------------------------------------------------------------------------
; Data.
        align   16
gdt:
        dq      0
        dw      0FFFFh, 0           ; SEL_FCODE
        db      0, 9Ah, 0CFh, 0
        dw      0FFFFh, 0           ; SEL_FDATA
        db      0, 92h, 0CFh, 0
        dw      0FFFFh, 0           ; SEL_LCODE
        db      0, 9Ah, 40h, 0
        dw      0FFFFh, 0           ; SEL_LCODE16
        db      0, 9Ah, 00h, 0
        dw      0FFFFh, 0           ; SEL_LDATA
        db      0, 92h, 00h, 0
        times DOS_SELS dq 0         ; blocks of int 31h 0100h
gdt_end:

        align   8
idt:
%assign v 0
%rep 256
        dw      stubs - base + v * 10, SEL_LCODE
        db      0, 8Eh
        dw      0
%assign v v + 1
%endrep

gdtr:   dw      gdt_end - gdt - 1
        dd      0
idtr_pm: dw     256 * 8 - 1
        dd      0
idtr_rm: dw     3FFh
        dd      0

        align   4
psp_seg         dw 0
loader_seg      dw 0
loader_lin      dd 0
xms_entry       dd 0
xms_handle      dw 0
xms_kib         dw 0
xms_state       db 0
exit_kind       db 0                ; 0 exit, 1 CPU exception, 2 refused interrupt
exit_code       db 0
break_pending   db 0
        align   2
fpu_probe       dw 0
pm1c_installed  db 0
pm23_installed  db 0
rm_vec          db 0
        align   4
emb_lin         dd 0
load_base       dd 0
block_end       dd 0
old_1c          dd 0
old_23          dd 0
old_1b          dd 0
rm_target       dd 0
pm_sp           dd 0
rm_sp           dw rm_stack_top - base
rm_ss           dw 0                ; set at start (the loader segment)
fault_vec       dd 0
fault_err       dd 0
fault_eip       dd 0
fault_cs        dd 0
rc_record       dd 0
rm_regs         times 52 db 0
dos_sel_used    times DOS_SELS db 0

msg_cpu         db 'trackdos: needs an 80386 or later processor', 13, 10, '$'
msg_fpu         db 'trackdos: needs a math coprocessor (x87 FPU)', 13, 10, '$'
msg_v86         db 'trackdos: the processor is in virtual 8086 mode (a memory manager such as EMM386, or a DOS box); start it from plain DOS', 13, 10, '$'
msg_image       db 'trackdos: the program image in this file is damaged', 13, 10, '$'
msg_noxms       db 'trackdos: no XMS driver (HIMEM.SYS) found', 13, 10, '$'
msg_nomem       db 'trackdos: not enough extended memory', 13, 10, '$'
msg_nolock      db 'trackdos: the XMS driver cannot lock the memory block', 13, 10, '$'
msg_noa20       db 'trackdos: the XMS driver cannot enable the A20 line', 13, 10, '$'
msg_fault       db 'trackdos: CPU exception $'
msg_unsupported db 'trackdos: unsupported interrupt $'
msg_at          db 'h at $'
msg_link        db ' (link address $'
msg_code        db ', error code $'
msg_eol         db 13, 10, '$'

        align   16
rm_stack        times 8192 db 0
rm_stack_top:

        align   16
image:
        incbin  IMAGE
image_end:
        align   4
relocs:
        incbin  RELOCS
load_end:
