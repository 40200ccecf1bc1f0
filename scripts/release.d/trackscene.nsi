; The Windows installer of trackscene, made by scripts/release.d/pack.py with
;   makensis -DVERSION=1.2.3 -DWIN32DIR=... -DWIN64DIR=... -DREADME=... -DOUTFILE=... trackscene.nsi
; It installs trackscr.exe and tracksaver.scr of the machine's architecture into
; Program Files\trackscene, puts the screensaver into the system folder where the
; display settings list screensavers (System32, the 64-bit one on 64-bit Windows),
; offers to make it the current screensaver, and registers its uninstaller with the
; system's list of programs. /S installs silently (with /CURRENT it also becomes the
; current screensaver); the uninstaller takes /S too.
Unicode true
SetCompressor /SOLID lzma
; No file times in the installer: the same files make the same bytes.
SetDateSave off
RequestExecutionLevel admin
ManifestSupportedOS all

!include MUI2.nsh
!include x64.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\trackscene"
!define DESKTOP_KEY "Control Panel\Desktop"

Name "trackscene ${VERSION}"
OutFile "${OUTFILE}"
; Program Files of the machine's own architecture (the same as $PROGRAMFILES on 32-bit
; Windows); /D=FOLDER chooses another.
InstallDir "$PROGRAMFILES64\trackscene"
BrandingText "trackscene ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "trackscene"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "trackscene ${VERSION} setup"
VIAddVersionKey "LegalCopyright" "the trackscene developers"

!define MUI_FINISHPAGE_SHOWREADME ""
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Make trackscene the current screensaver"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION MakeCurrent
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
FunctionEnd

Function un.onInit
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
FunctionEnd

; The system folder that lists screensavers: the native System32 (not the 32-bit
; installer's redirected view of it).
!macro SystemFolder
  ${If} ${RunningX64}
    ${DisableX64FSRedirection}
  ${EndIf}
!macroend
!macro InstallerFolders
  ${If} ${RunningX64}
    ${EnableX64FSRedirection}
  ${EndIf}
!macroend

Section "trackscene"
  SetOutPath "$INSTDIR"
  ${If} ${RunningX64}
    File "/oname=trackscr.exe" "${WIN64DIR}\trackscr.exe"
    File "/oname=tracksaver.scr" "${WIN64DIR}\tracksaver.scr"
  ${Else}
    File "/oname=trackscr.exe" "${WIN32DIR}\trackscr.exe"
    File "/oname=tracksaver.scr" "${WIN32DIR}\tracksaver.scr"
  ${EndIf}
  File "/oname=README.txt" "${README}"
  !insertmacro SystemFolder
  CopyFiles /SILENT "$INSTDIR\tracksaver.scr" "$SYSDIR\tracksaver.scr"
  !insertmacro InstallerFolders
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "trackscene ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "the trackscene developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\trackscr.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Makes tracksaver.scr the current user's screensaver, keeping the settings it
; replaces for the uninstaller to put back.
!macro Remember NAME
  ClearErrors
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "${NAME}"
  ${IfNot} ${Errors}
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Previous ${NAME}" $0
  ${EndIf}
!macroend
!macro PutBack NAME
  ClearErrors
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "Previous ${NAME}"
  ${If} ${Errors}
    DeleteRegValue HKCU "${DESKTOP_KEY}" "${NAME}"
  ${Else}
    WriteRegStr HKCU "${DESKTOP_KEY}" "${NAME}" $0
  ${EndIf}
!macroend
Function MakeCurrent
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} $0 != "$SYSDIR\tracksaver.scr"
    !insertmacro Remember "SCRNSAVE.EXE"
    !insertmacro Remember "ScreenSaveActive"
  ${EndIf}
  WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$SYSDIR\tracksaver.scr"
  WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "1"
FunctionEnd

Function .onInstSuccess
  ${If} ${Silent}
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/CURRENT" $1
    ${IfNot} ${Errors}
      Call MakeCurrent
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ; The screensaver settings go back to what they were, where the screensaver is
  ; still trackscene.
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${If} $0 == "$SYSDIR\tracksaver.scr"
    !insertmacro PutBack "SCRNSAVE.EXE"
    !insertmacro PutBack "ScreenSaveActive"
  ${EndIf}
  !insertmacro SystemFolder
  Delete "$SYSDIR\tracksaver.scr"
  !insertmacro InstallerFolders
  Delete "$INSTDIR\trackscr.exe"
  Delete "$INSTDIR\tracksaver.scr"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
