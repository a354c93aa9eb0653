#pragma once
// The identifiers of the main window's dialog and its controls, shared by the
// resource script and the code. None is IDOK (1) or IDCANCEL (2): Enter and
// Esc produce those, and the window has no default or cancel button.
#define IDD_FRMMAIN 100
#define IDC_LABEL1 1001
#define IDC_BEVEL1 1002
#define IDC_LABEL2 1003
#define IDC_EDTFILENAME 1004
#define IDC_BTNSELECTFILE 1005
#define IDC_BTNCOMPACT 1006
#define IDC_BTNCLOSE 1007
