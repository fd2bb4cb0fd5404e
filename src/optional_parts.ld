/* The code of the parts a run uses only when asked for (the SIP line,
   --import and --export, caller ID, the calls record) in a section of its own after the rest
   of the program's code, so that a start, whose own code comes first
   (startup_order.txt), maps none of it. It is matched by the parts' own
   namespaces and classes, which nothing else uses: code they share with
   the rest (the standard library's, the toolkit's inline functions) stays
   with the rest. It starts and ends on a 64 KiB boundary: the kernel maps
   the pages around a touched one up to that size (fault-around), and the
   procedure linkage table that every start calls through may follow it. */
SECTIONS
{
  .text.optional : ALIGN(0x10000)
  {
    *(.text._ZN6tavlik3sip* .text._ZNK6tavlik3sip*)
    *(.text.unlikely._ZN6tavlik3sip* .text.unlikely._ZNK6tavlik3sip*)
    *(.text._ZN6tavlik8contacts* .text._ZNK6tavlik8contacts*)
    *(.text.unlikely._ZN6tavlik8contacts* .text.unlikely._ZNK6tavlik8contacts*)
    *(.text._ZN6tavlik8callerid* .text._ZNK6tavlik8callerid*)
    *(.text.unlikely._ZN6tavlik8callerid* .text.unlikely._ZNK6tavlik8callerid*)
    *(.text._ZN6tavlik7SipLine* .text._ZNK6tavlik7SipLine*)
    *(.text.unlikely._ZN6tavlik7SipLine* .text.unlikely._ZNK6tavlik7SipLine*)
    *(.text._ZN6tavlik17IncomingCallWatch* .text._ZNK6tavlik17IncomingCallWatch*)
    *(.text.unlikely._ZN6tavlik17IncomingCallWatch* .text.unlikely._ZNK6tavlik17IncomingCallWatch*)
    *(.text._ZN6tavlik13CallerIdWatch* .text._ZNK6tavlik13CallerIdWatch*)
    *(.text.unlikely._ZN6tavlik13CallerIdWatch* .text.unlikely._ZNK6tavlik13CallerIdWatch*)
    *(.text._ZN6tavlik7history* .text._ZNK6tavlik7history*)
    *(.text.unlikely._ZN6tavlik7history* .text.unlikely._ZNK6tavlik7history*)
    *libcsv.a:*(.text .text.*)
    . = ALIGN(0x10000);
  }
}
INSERT AFTER .text;
