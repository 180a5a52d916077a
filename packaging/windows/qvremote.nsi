; QVRemote setup for 64-bit Windows (NSIS 3, amd64-unicode; this file is UTF-8). CMake's target
; "installer" runs
;   makensis -INPUTCHARSET UTF8 -DVERSION=<x.y.z> -DBIN_DIR=<folder of the .exe files>
;            -DSOURCE_DIR=<source tree> -DOUT_FILE=<QVRemote-x.y.z-setup.exe> qvremote.nsi
; Per machine into Program Files\QVRemote, with elevation. Components: the client (sender) and
; the server, both chosen by default. Each gets a Start menu entry and starts at every logon
; (the machine's Run key); the server gets a Windows Firewall rule for TCP 19150 from the local
; network. Installing over an earlier version ends the running programs first (the client is
; closed through its hidden window, so it saves its settings). The user's settings and bug
; reports, below %LOCALAPPDATA%\Quelvane, are never touched. Silent: /S, with
; /COMPONENTS=client,server (default both) and /D=<folder> (last) if wanted.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!macro REQUIRE_DEFINE name
  !ifndef ${name}
    !error "makensis needs -D${name}=... (see the top of this file)"
  !endif
!macroend
!insertmacro REQUIRE_DEFINE VERSION
!insertmacro REQUIRE_DEFINE BIN_DIR
!insertmacro REQUIRE_DEFINE SOURCE_DIR
!insertmacro REQUIRE_DEFINE OUT_FILE

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include WinMessages.nsh
!include StrFunc.nsh
${StrStr}

!define PRODUCT "QVRemote"
!define PUBLISHER "The QVRemote authors"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QVRemote"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define CLIENT_EXE "QVRemoteClient.exe"
!define SERVER_EXE "QVRemoteServer.exe"
!define CLIENT_LINK "QVRemote Client (Sender).lnk"
!define SERVER_LINK "QVRemote Server.lnk"
!define FIREWALL_RULE "QVRemote Server"
!define RELAY_PORT 19150
; The class of the programs' hidden main windows (win32_common/hidden_window.cpp): closing
; that window ends a tray program in order, as its menu's "Beenden" does.
!define HIDDEN_WINDOW_CLASS "QVRemoteHiddenWindow"
; How long a program may take to end after its window was closed, in milliseconds.
!define CLOSE_WAIT 15000

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
InstallDir "$PROGRAMFILES64\QVRemote"
; An upgrade goes where the earlier version is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}, MIT License"

; --- pages ----------------------------------------------------------------------------------
!define MUI_ICON "${SOURCE_DIR}/server/icons/server_win.ico"
!define MUI_UNICON "${SOURCE_DIR}/server/icons/server_win.ico"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${SOURCE_DIR}/LICENSE"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE ComponentsLeave
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$(FinishText)"
!insertmacro MUI_PAGE_FINISH

!define MUI_PAGE_CUSTOMFUNCTION_LEAVE un.ConfirmLeave
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one for systems in neither; the system's language picks the other.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"

; --- texts ----------------------------------------------------------------------------------
LangString SecClientName ${LANG_ENGLISH} "QVRemote Client (sender)"
LangString SecClientName ${LANG_GERMAN} "QVRemote Client (Sender)"
LangString SecServerName ${LANG_ENGLISH} "QVRemote Server"
LangString SecServerName ${LANG_GERMAN} "QVRemote Server"
LangString NothingChosen ${LANG_ENGLISH} "Choose at least one program."
LangString NothingChosen ${LANG_GERMAN} "Bitte mindestens ein Programm wählen."
LangString AskStop ${LANG_ENGLISH} \
  "QVRemote is running. Setup ends the QVRemote programs in $INSTDIR before it replaces them (the client saves its settings first).$\r$\n$\r$\nEnd them now?"
LangString AskStop ${LANG_GERMAN} \
  "QVRemote läuft. Das Setup beendet die QVRemote-Programme in $INSTDIR, bevor es sie ersetzt (der Client speichert vorher seine Einstellungen).$\r$\n$\r$\nJetzt beenden?"
LangString AskStopUninstall ${LANG_ENGLISH} \
  "QVRemote is running. The programs in $INSTDIR are ended before they are removed.$\r$\n$\r$\nEnd them now?"
LangString AskStopUninstall ${LANG_GERMAN} \
  "QVRemote läuft. Die Programme in $INSTDIR werden beendet, bevor sie entfernt werden.$\r$\n$\r$\nJetzt beenden?"
LangString Ending ${LANG_ENGLISH} "Ending"
LangString Ending ${LANG_GERMAN} "Beende"
LangString EndedHard ${LANG_ENGLISH} "terminated (no window to close, or not ended in time)"
LangString EndedHard ${LANG_GERMAN} "abgebrochen (kein Fenster zum Schließen, oder nicht rechtzeitig beendet)"
LangString FirewallRule ${LANG_ENGLISH} "Windows Firewall: allowing TCP ${RELAY_PORT} from the local network"
LangString FirewallRule ${LANG_GERMAN} "Windows-Firewall: TCP ${RELAY_PORT} aus dem lokalen Netz erlauben"
LangString FirewallFailed ${LANG_ENGLISH} "The firewall rule could not be added (netsh ended with"
LangString FirewallFailed ${LANG_GERMAN} "Die Firewall-Regel konnte nicht angelegt werden (netsh endete mit"
LangString FinishText ${LANG_ENGLISH} \
  "QVRemote is installed in $INSTDIR.$\r$\n$\r$\nThe chosen programs start at every logon; to start them now, open them from the Start menu (QVRemote).$\r$\n$\r$\nThe client's settings stay in %LOCALAPPDATA%\Quelvane\Remote Sender."
LangString FinishText ${LANG_GERMAN} \
  "QVRemote ist in $INSTDIR installiert.$\r$\n$\r$\nDie gewählten Programme starten bei jeder Anmeldung; jetzt starten lassen sie sich im Startmenü (QVRemote).$\r$\n$\r$\nDie Einstellungen des Clients bleiben in %LOCALAPPDATA%\Quelvane\Remote Sender."

; --- the running programs -------------------------------------------------------------------
; Shared by setup and uninstaller (NSIS names the uninstaller's functions "un.").
!macro PROGRAM_FUNCTIONS un

; Finds the QVRemote programs that run from $INSTDIR. $R9 = 0: only counts them; $R9 = 1:
; ends each: its hidden window is closed and the program gets CLOSE_WAIT to end in order;
; one without such a window (--headless: it changes no settings, so it has none to save) or
; that does not end in time is terminated.
; The number found is left in $R8.
Function ${un}ProgramsInInstDir
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  Push $R6
  Push $R7
  StrCpy $R8 0
  ; TH32CS_SNAPPROCESS; PROCESSENTRY32W is 568 bytes on x64: the process id at byte 8, the
  ; executable's name (260 wide characters) at byte 44.
  System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p .R0'
  System::Alloc 568
  Pop $R1
  System::Call '*$R1(i 568)'
  System::Call 'kernel32::Process32FirstW(p R0, p R1) i .R2'
  ${DoWhile} $R2 <> 0
    System::Call '*$R1(i, i, i .R3)'
    System::Call '*$R1(&i44, &w260 .R4)'
    ${If} $R4 == "${CLIENT_EXE}"
    ${OrIf} $R4 == "${SERVER_EXE}"
      ; PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE
      System::Call 'kernel32::OpenProcess(i 0x101001, i 0, i R3) p .R5'
      ${If} $R5 P<> 0
        System::Call 'kernel32::QueryFullProcessImageNameW(p R5, i 0, w .R6, *i ${NSIS_MAX_STRLEN}) i .R7'
        ${If} $R7 <> 0
        ${AndIf} $R6 == "$INSTDIR\$R4"
          IntOp $R8 $R8 + 1
          ${If} $R9 = 1
            DetailPrint "$(Ending) $R4 ($R3)"
            Push $R3
            Call ${un}CloseWindowsOf
            Pop $R7
            ${If} $R7 > 0
              System::Call 'kernel32::WaitForSingleObject(p R5, i ${CLOSE_WAIT}) i .R7'
            ${Else}
              StrCpy $R7 1  ; no window to close: a headless program has nothing unsaved
            ${EndIf}
            ${If} $R7 <> 0
              DetailPrint "$R4 $(EndedHard)"
              System::Call 'kernel32::TerminateProcess(p R5, i 1)'
              System::Call 'kernel32::WaitForSingleObject(p R5, i 5000)'
            ${EndIf}
          ${EndIf}
        ${EndIf}
        System::Call 'kernel32::CloseHandle(p R5)'
      ${EndIf}
    ${EndIf}
    System::Call 'kernel32::Process32NextW(p R0, p R1) i .R2'
  ${Loop}
  System::Free $R1
  System::Call 'kernel32::CloseHandle(p R0)'
  Pop $R7
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

; Posts WM_CLOSE to the hidden main windows of the process whose id is on the stack; leaves
; the number of windows closed there instead.
Function ${un}CloseWindowsOf
  Exch $0
  Push $1
  Push $2
  Push $3
  StrCpy $1 0
  StrCpy $3 0
  ${Do}
    FindWindow $1 "${HIDDEN_WINDOW_CLASS}" "" 0 $1
    ${If} $1 = 0
      ${ExitDo}
    ${EndIf}
    System::Call 'user32::GetWindowThreadProcessId(p r1, *i .r2)'
    ${If} $2 = $0
      System::Call 'user32::PostMessageW(p r1, i ${WM_CLOSE}, p 0, p 0)'
      IntOp $3 $3 + 1
    ${EndIf}
  ${Loop}
  StrCpy $0 $3
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Ends the running programs without asking (the silent path, and after the user agreed).
Function ${un}EndPrograms
  Push $R8
  Push $R9
  StrCpy $R9 1
  Call ${un}ProgramsInInstDir
  Pop $R9
  Pop $R8
FunctionEnd

; Asks whether to end the running programs (text on the stack); Abort stays on the page.
Function ${un}AskToEndPrograms
  Exch $0
  Push $R8
  Push $R9
  StrCpy $R9 0
  Call ${un}ProgramsInInstDir
  ${If} $R8 > 0
    MessageBox MB_OKCANCEL|MB_ICONQUESTION "$0" /SD IDOK IDOK end_them
    Pop $R9
    Pop $R8
    Pop $0
    Abort
    end_them:
    Call ${un}EndPrograms
  ${EndIf}
  Pop $R9
  Pop $R8
  Pop $0
FunctionEnd

; What setup put in place for one program: its file, Start menu entry and start at logon;
; for the server also the firewall rule.
Function ${un}RemoveClient
  Delete "$INSTDIR\${CLIENT_EXE}"
  Delete "$SMPROGRAMS\QVRemote\${CLIENT_LINK}"
  DeleteRegValue HKLM "${RUN_KEY}" "QVRemoteClient"
FunctionEnd

Function ${un}RemoveServer
  Delete "$INSTDIR\${SERVER_EXE}"
  Delete "$SMPROGRAMS\QVRemote\${SERVER_LINK}"
  DeleteRegValue HKLM "${RUN_KEY}" "QVRemoteServer"
  nsExec::Exec '"$SYSDIR\netsh.exe" advfirewall firewall delete rule name="${FIREWALL_RULE}"'
  Pop $0
FunctionEnd

!macroend

!insertmacro PROGRAM_FUNCTIONS ""
!insertmacro PROGRAM_FUNCTIONS "un."

; --- setup ----------------------------------------------------------------------------------
Function DirectoryLeave
  Push "$(AskStop)"
  Call AskToEndPrograms
FunctionEnd

Section "-Prepare"
  ; Interactively the user agreed on the directory page; silently they are ended here.
  Call EndPrograms
  SetOutPath "$INSTDIR"
  File "/oname=LICENSE.txt" "${SOURCE_DIR}/LICENSE"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\QVRemote"
SectionEnd

Section "$(SecClientName)" SecClient
  SetOutPath "$INSTDIR"
  File "${BIN_DIR}/${CLIENT_EXE}"
  CreateShortcut "$SMPROGRAMS\QVRemote\${CLIENT_LINK}" "$INSTDIR\${CLIENT_EXE}"
  ; The client must own its slot before Quelvane writes the first message: it starts at logon.
  WriteRegStr HKLM "${RUN_KEY}" "QVRemoteClient" '"$INSTDIR\${CLIENT_EXE}"'
SectionEnd

Section "$(SecServerName)" SecServer
  SetOutPath "$INSTDIR"
  File "${BIN_DIR}/${SERVER_EXE}"
  CreateShortcut "$SMPROGRAMS\QVRemote\${SERVER_LINK}" "$INSTDIR\${SERVER_EXE}"
  WriteRegStr HKLM "${RUN_KEY}" "QVRemoteServer" '"$INSTDIR\${SERVER_EXE}"'
  ; One rule, made anew on each install (an upgrade may have moved the program).
  DetailPrint "$(FirewallRule)"
  nsExec::Exec '"$SYSDIR\netsh.exe" advfirewall firewall delete rule name="${FIREWALL_RULE}"'
  Pop $0
  nsExec::ExecToLog '"$SYSDIR\netsh.exe" advfirewall firewall add rule name="${FIREWALL_RULE}" dir=in action=allow program="$INSTDIR\${SERVER_EXE}" protocol=TCP localport=${RELAY_PORT} profile=private,domain remoteip=localsubnet enable=yes'
  Pop $0
  ${If} $0 != 0
    DetailPrint "$(FirewallFailed) $0)"
  ${EndIf}
SectionEnd

; After the sections, which these functions name.
Function .onInit
  SetRegView 64
  SetShellVarContext all
  ; /COMPONENTS=client,server (either or both) chooses the programs without the components
  ; page, as a silent install needs.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/COMPONENTS=" $1
  ${IfNot} ${Errors}
    ${StrStr} $2 ",$1," ",client,"
    ${StrStr} $3 ",$1," ",server,"
    ${If} $2 == ""
    ${AndIf} $3 == ""
      MessageBox MB_OK|MB_ICONSTOP "/COMPONENTS=$1: $(NothingChosen) (client, server)" /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
    ${If} $2 == ""
      !insertmacro UnselectSection ${SecClient}
    ${EndIf}
    ${If} $3 == ""
      !insertmacro UnselectSection ${SecServer}
    ${EndIf}
  ${EndIf}
FunctionEnd

Function ComponentsLeave
  ${IfNot} ${SectionIsSelected} ${SecClient}
  ${AndIfNot} ${SectionIsSelected} ${SecServer}
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(NothingChosen)"
    Abort
  ${EndIf}
FunctionEnd

Section "-Register"
  ; A program left out this time goes, with what an earlier install made for it.
  ${IfNot} ${SectionIsSelected} ${SecClient}
    Call RemoveClient
  ${EndIf}
  ${IfNot} ${SectionIsSelected} ${SecServer}
    Call RemoveServer
  ${EndIf}
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\uninstall.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; --- uninstaller ----------------------------------------------------------------------------
Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.ConfirmLeave
  Push "$(AskStopUninstall)"
  Call un.AskToEndPrograms
FunctionEnd

Section "Uninstall"
  Call un.EndPrograms
  Call un.RemoveClient
  Call un.RemoveServer
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$SMPROGRAMS\QVRemote"
  ; Only when empty: files of the user's own in that folder stay.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
