; Control file for the demo door directory.
; A local logon: no BBS and no drop file; the name typed at the logon box
; becomes the caller (leave it blank to page as the sysop).
BBSTYPE LOCAL
SYSOPFIRST Rita
SYSOPLAST Mendez
BBSNAME The Demo Board
; The status line shows the caller and the time left on the bottom row.
STATUS ON
