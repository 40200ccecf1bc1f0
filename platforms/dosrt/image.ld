/* The flat image of trackdos.exe. The DPMI host copies it to its memory block and applies
   the relocation table made by relocs.py, so the link address only has to be known here and
   to the host (LINK_BASE). The header at the start tells the host what to load. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = IMAGE_BASE;
    __image_start = .;
    .header : {
        LONG(0x494B5254)                   /* 'TRKI' */
        LONG(_start - __image_start)       /* entry */
        LONG(__load_end - __image_start)   /* bytes in the file */
        LONG(__bss_end - __image_start)    /* bytes with the zeroed data */
        LONG(HEAP_BYTES)                   /* heap and stack after that */
    }
    .text ALIGN(16) : { *(.text.start) *(.text .text.*) }
    .rodata ALIGN(16) : { *(.rodata .rodata.*) }
    .init_array ALIGN(4) : {
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) .init_array .ctors))
        __init_array_end = .;
    }
    .data ALIGN(16) : { *(.data .data.*) LONG(0) . = ALIGN(16); }  /* ends the file on __load_end */
    . = ALIGN(16);
    __load_end = .;
    .bss ALIGN(16) (NOLOAD) : { *(.bss .bss.* COMMON) }
    . = ALIGN(16);
    __bss_end = .;
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.gnu.*) *(.got .got.plt .plt) *(.fini_array .dtors) }
}
