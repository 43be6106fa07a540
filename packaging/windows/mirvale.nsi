; The Windows installer: per user, no administrator, into the user's own programs folder.
; Built by CMake (target mirvale_installer) with makensis, which passes:
;   VERSION (1.2.3), STAGE (folder holding mirvale.exe and WebView2Loader.dll), OUTFILE.
; 64-bit: Debian's Wine is 64-bit only, and so is the program.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Mirvale"
; The folder the shortcut starts in: .env, Quorvane.xml and mirvale.log live there, where the
; operator finds them. The installer makes it and never touches what is inside.
!define WORKDIR "$DOCUMENTS\Mirvale"

Name "Mirvale ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Mirvale"
; An upgrade goes where the previous version went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Mirvale ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1046 "ProductName" "Mirvale"
VIAddVersionKey /LANG=1046 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1046 "FileDescription" "Instalador do Mirvale ${VERSION}"
VIAddVersionKey /LANG=1046 "CompanyName" "Mirvale"
VIAddVersionKey /LANG=1046 "LegalCopyright" "Mirvale"

!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_TITLE "Mirvale instalado"
!define MUI_FINISHPAGE_TEXT "O Mirvale está no menu Iniciar.$\r$\n$\r$\nA pasta de trabalho é ${WORKDIR}: ali ficam o arquivo de parâmetros (Quorvane.xml), a configuração (.env) e o registro (mirvale.log).$\r$\n$\r$\nA janela usa o Microsoft Edge WebView2 Runtime; se ele faltar, o Mirvale oferece instalá-lo ao abrir."
!define MUI_FINISHPAGE_RUN "$INSTDIR\mirvale.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Abrir o Mirvale"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

Section "Mirvale"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${STAGE}\mirvale.exe"
  File "${STAGE}\WebView2Loader.dll"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "${WORKDIR}"
  ; The shortcut's working folder is the output path at the moment it is made.
  SetOutPath "${WORKDIR}"
  CreateShortCut "$SMPROGRAMS\Mirvale.lnk" "$INSTDIR\mirvale.exe" "" "$INSTDIR\mirvale.exe" 0 \
      SW_SHOWMAXIMIZED "" "Mirvale: arquivo de parâmetros dos municípios"
  SetOutPath "$INSTDIR"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Mirvale"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Mirvale"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\mirvale.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  ; Only what the installer put there: the operator's files in the working folder stay, and so
  ; does the folder itself unless it is empty.
  Delete "$SMPROGRAMS\Mirvale.lnk"
  Delete "$INSTDIR\mirvale.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  RMDir "${WORKDIR}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
