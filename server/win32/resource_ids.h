// Resource and control identifiers of the server's Win32 layer, shared by its resource script
// and its C++ code. The controls' identifiers carry the names the window's controls have
// always had, so that tests and automation find them by those names.
#pragma once

// The program's icon (resources_win.rc.in); its 16-pixel picture is the tray picture.
#define IDI_SERVER 1

// The hidden window's test panel, made at run time from the window's rules.
#define IDC_TntLabel1 1001
#define IDC_TntLabel2 1002
#define IDC_TntLabel3 1003
#define IDC_edAction 1004
#define IDC_edParam1 1005
#define IDC_edParam2 1006
#define IDC_TntButton1 1007
#define IDC_Memo1 1008

// The crash reporter's report box: the report, read-only, and a button that closes it.
#define IDD_REPORT 200
#define IDC_REPORT_TEXT 2001

// The crash reporter's send assistant. Its OK is "send", its Cancel "Cancel".
#define IDD_SEND_ASSISTANT 300
#define IDC_NAME_LABEL 3001
#define IDC_edName 3002
#define IDC_EMAIL_LABEL 3003
#define IDC_edEmail 3004
#define IDC_DESCRIPTION_LABEL 3005
#define IDC_edDescription 3006
#define IDC_cbScreenshot 3007
