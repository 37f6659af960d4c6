; tindrel.ctl: the door's control file, read from the door's directory.
;
; One keyword a line, then its value. Keywords and value words may be in any
; case; names keep theirs. A line whose first or second character is ";" is a
; comment, and a keyword the door does not know is skipped. A BBSTYPE or
; STATUS value the door does not know stops it with "Invalid parameter" and
; exit status 78. See tindrel(1).

; Which drop file the BBS writes: LOCAL (no drop file, a local logon at the
; console), SYSOP (the sysop pages himself), DOORSYS (DOOR.SYS), DOOR32
; (DOOR32.SYS, door32.sys, from today's BBS packages), PCB14 and
; PCB12 (PCBOARD.SYS), WWIV (CHAIN.TXT), RBBS and QUICK (DORINFOx.DEF, x the
; node), PHOENIX (INFO.BBS), WILDCAT (CALLINFO.BBS), SPITFIRE (SFDOORS.DAT),
; 2AM (JUMPER.DAT), BBSDEV (BBSDEV.DRP, or the file BBSDEV_DRP names). Default
; LOCAL (BBSDEV while the BBS sets BBSDEV_DRP).
BBSTYPE DOORSYS

; Names a drop file may replace. Defaults ZENTO, MARLU, The Not-Yet-Named bbs.
SYSOPFIRST Rita
SYSOPLAST Mendez
BBSNAME The Demo Board

; The status line on the console's bottom row: ON (default) or OFF. With OFF
; the caller's time limit is not enforced either.
STATUS ON
; Its colours, 0-15 on 0-7. Defaults 0 (black) on 7 (grey).
;STATFORE 0
;STATBACK 7

; The most minutes a caller gets, whatever the drop file says. Default 999.
;MAXTIME 60

; The door's own UART driver instead of the FOSSIL driver (the default).
;INTERNAL

; BEL characters are not sounded on the console (the caller still gets them).
;QUIET
; Colour changes are not shown on the console (MONO), or are (COLOR, default).
;MONO
; DORINFOx.DEF's graphics code counts one higher.
;COLOR1
; A 43- or 50-row console.
;43LINE
; The port before the drop file is read; the drop file always names its own.
;COMPORT 1
