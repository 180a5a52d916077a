// Resource and control identifiers of the client's Win32 layer, shared by its resource script
// and its C++ code. The controls' identifiers carry the names the dialog's controls have
// always had, so that tests and automation find them by those names.
#pragma once

// The program's icon (resources_win.rc.in); its 16-pixel picture is the tray picture.
#define IDI_SENDER 1
// The settings dialog's own icon.
#define IDI_SETTINGS 10

// The settings dialog "Remote Sender Konfiguration" and its controls. OK and Cancel are the
// dialog manager's IDOK and IDCANCEL, so that Enter and Escape press them.
#define IDD_dlSettings 100
#define IDC_GroupBox1 1001
#define IDC_cbFilter_Message 1002
#define IDC_cbFilter_QVAction_Presenter_SetPage 1003
#define IDC_TntGroupBox1 1004
#define IDC_TntLabel1 1005
#define IDC_edHost 1006
#define IDC_BitBtn1 IDOK
#define IDC_BitBtn2 IDCANCEL
