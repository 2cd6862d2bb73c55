; The per-user setup of Nivora App, built on Linux with makensis (installer/build.sh).
;
; Installs into %LOCALAPPDATA%\Programs\Nivora App: writable without elevation, so the
; program can replace itself when it installs an update. No reboot, no administrator.
;
; Defines (makensis -D...): VERSION, APP_EXE (the built "Nivora App.exe"), APP_ICON,
; OUT_FILE, and optionally SIGN_COMMAND (run on the installer and the uninstaller as
; `SIGN_COMMAND FILE` before they are final, for the Authenticode signature).
;
; Command line: /S silent; /D=FOLDER another folder. The uninstaller takes /S and
; /REMOVEPREFS (also remove preferences, log and downloaded updates).
;
; A running copy is asked to quit before files are replaced: the single-instance mutex
; "Local\NivoraAppSingleInstance" tells whether one runs, and WM_CLOSE sent to its tray
; window (class "NivoraAppTray") is the program's Quit.

; The program is 64-bit only; a 64-bit setup also sees the registry and folders
; without WOW64 redirection.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!ifndef VERSION | APP_EXE | APP_ICON | OUT_FILE
  !error "makensis needs -DVERSION= -DAPP_EXE= -DAPP_ICON= -DOUT_FILE="
!endif

!define PRODUCT "Nivora App"
!define PUBLISHER "Nivora"
!define EXE_NAME "Nivora App.exe"
!define UNINSTALLER "Uninstall Nivora App.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\NivoraApp"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define MUTEX_NAME "Local\NivoraAppSingleInstance"
!define TRAY_CLASS "NivoraAppTray"
; How long a running copy gets to quit (in steps of 200 ms).
!define QUIT_WAIT_STEPS 75
!define SYNCHRONIZE 0x00100000

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WinMessages.nsh"

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!ifdef SIGN_COMMAND
  !uninstfinalize '${SIGN_COMMAND} "%1"' = 0
  !finalize '${SIGN_COMMAND} "%1"' = 0
!endif

!define MUI_ICON "${APP_ICON}"
!define MUI_UNICON "${APP_ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE_NAME}"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT} now"
!define MUI_FINISHPAGE_RUN_FUNCTION StartInstalledCopy

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Var stopped_running_copy
Var remove_preferences

; Sets $0 to 1 when a copy of the program holds the single-instance mutex.
!macro IS_RUNNING
  System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${MUTEX_NAME}") p .r0'
  ${If} $0 != 0
    System::Call 'kernel32::CloseHandle(p r0)'
    StrCpy $0 1
  ${Else}
    StrCpy $0 0
  ${EndIf}
!macroend

; Asks a running copy to quit and waits for it; aborts when it stays. Sets
; $stopped_running_copy to 1 when one was running.
!macro STOP_RUNNING_COPY un
Function ${un}StopRunningCopy
  StrCpy $stopped_running_copy 0
  retry:
  !insertmacro IS_RUNNING
  ${If} $0 == 0
    Return
  ${EndIf}
  StrCpy $stopped_running_copy 1
  FindWindow $1 "${TRAY_CLASS}"
  ${If} $1 <> 0
    SendMessage $1 ${WM_CLOSE} 0 0 /TIMEOUT=5000
  ${EndIf}
  StrCpy $2 0
  ${Do}
    Sleep 200
    IntOp $2 $2 + 1
    !insertmacro IS_RUNNING
    ${If} $0 == 0
    ${OrIf} $2 >= ${QUIT_WAIT_STEPS}
      ${ExitDo}
    ${EndIf}
  ${Loop}
  ${If} $0 == 1
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "${PRODUCT} is still running. Quit it from its tray menu, then choose Retry." \
      /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd
!macroend
!insertmacro STOP_RUNNING_COPY ""
!insertmacro STOP_RUNNING_COPY "un."

Function .onInit
  SetShellVarContext current
  Call StopRunningCopy
FunctionEnd

Function StartInstalledCopy
  Exec '"$INSTDIR\${EXE_NAME}"'
FunctionEnd

Section "Nivora App" SectionMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  ; An interrupted self-update may have left the previous executable behind.
  Delete "$INSTDIR\${EXE_NAME}.old"
  File "/oname=${EXE_NAME}" "${APP_EXE}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE_NAME}" "" "$INSTDIR\${EXE_NAME}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${EXE_NAME}",0'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  ; The copy that ran before the upgrade comes back as the new version. Interactive
  ; setups offer it on the last page instead.
  ${If} ${Silent}
  ${AndIf} $stopped_running_copy == 1
    Call StartInstalledCopy
  ${EndIf}
SectionEnd

Function un.onInit
  SetShellVarContext current
  StrCpy $remove_preferences 0
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVEPREFS" $1
  ${IfNot} ${Errors}
    StrCpy $remove_preferences 1
  ${ElseIfNot} ${Silent}
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
      "Also remove your ${PRODUCT} preferences and log?" IDNO keep
    StrCpy $remove_preferences 1
    keep:
  ${EndIf}
  Call un.StopRunningCopy
FunctionEnd

Section "Uninstall"
  Delete "$INSTDIR\${EXE_NAME}"
  Delete "$INSTDIR\${EXE_NAME}.old"
  Delete "$INSTDIR\.nivora-escrita"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; Downloaded updates belong to the installation; preferences and the log to the user.
  RMDir /r "$LOCALAPPDATA\${PRODUCT}\updates"
  ${If} $remove_preferences == 1
    RMDir /r "$APPDATA\${PRODUCT}"
    RMDir /r "$LOCALAPPDATA\${PRODUCT}"
  ${EndIf}
SectionEnd
