; The Windows installer: the program's folder into the user's own programs
; folder (no administrator needed), a shortcut in a Start-menu folder of the
; user's choice, the program among those that open .fff lists, an entry in
; the list of installed programs, and an uninstaller that removes what the
; installer added and nothing else.
; scripts/windows.sh runs it with VERSION, SOURCE (the portable folder),
; OUTFILE, FILES (the generated lists of its files), PUBLISHER and
; COPYRIGHT (from LICENSE) defined.
; A 64-bit installer for the 64-bit program: it runs where the program runs
; (a 64-bit Wine without its 32-bit half included).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define NAME "База фильмов"
!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\filmbase"
; The program's own file type. Registry names are not case-sensitive: this
; is also the key earlier installers wrote as "filmbase.list".
!define PROGID "Filmbase.List"
!define CLASSES "Software\Classes"

; The installer's texts put the name where Russian has it in the genitive
; ("Установка программы «База фильмов»", "мастер установки программы ...");
; the texts that want another case are written out below.
Name "программы «${NAME}»"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\filmbase"
InstallDirRegKey HKCU "${KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show
BrandingText "${NAME} ${VERSION}"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "Integration.nsh"

!define MUI_ICON "${SOURCE}\filmbase.ico"
!define MUI_UNICON "${SOURCE}\filmbase.ico"
!define MUI_ABORTWARNING

Var StartMenuFolder

!define MUI_WELCOMEPAGE_TEXT "Мастер установит на компьютер программу «${NAME}» версии ${VERSION}.$\r$\n$\r$\nПрограмма устанавливается только для вас, права администратора для этого не нужны.$\r$\n$\r$\nНажмите кнопку «Далее», чтобы продолжить."
!insertmacro MUI_PAGE_WELCOME
!define MUI_LICENSEPAGE_TEXT_TOP "Программа «${NAME}» распространяется на условиях лицензии MIT:"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Если вы принимаете условия лицензии, нажмите кнопку «Принимаю»."
!insertmacro MUI_PAGE_LICENSE "${SOURCE}\LICENSE.txt"
!define MUI_DIRECTORYPAGE_TEXT_TOP "Программа «${NAME}» будет установлена в эту папку. Чтобы выбрать другую, нажмите кнопку «Обзор»."
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_PAGE_HEADER_TEXT "Папка в меню «Пуск»"
!define MUI_PAGE_HEADER_SUBTEXT "Выберите, где в меню «Пуск» будет ярлык программы."
!define MUI_STARTMENUPAGE_TEXT_TOP "Ярлык программы «${NAME}» будет помещён в эту папку меню «Пуск». Можно выбрать другую папку или ввести новое имя."
!define MUI_STARTMENUPAGE_TEXT_CHECKBOX "Не создавать ярлык"
!define MUI_STARTMENUPAGE_DEFAULTFOLDER "${NAME}"
!define MUI_STARTMENUPAGE_REGISTRY_ROOT HKCU
!define MUI_STARTMENUPAGE_REGISTRY_KEY "${KEY}"
!define MUI_STARTMENUPAGE_REGISTRY_VALUENAME "StartMenuFolder"
!insertmacro MUI_PAGE_STARTMENU Application $StartMenuFolder
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "Программа «${NAME}» установлена"
!define MUI_FINISHPAGE_TEXT "Нажмите кнопку «Готово», чтобы закрыть мастер."
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Запустить «${NAME}»"
!define MUI_FINISHPAGE_RUN_FUNCTION RunProgram
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "Программа «${NAME}» будет удалена из этой папки. Ваши списки фильмов останутся на месте."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "ProductName" "${NAME}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "FileDescription" "Установка программы «${NAME}»"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "LegalCopyright" "${COPYRIGHT}"

; The program started from the finish page starts where the shortcut starts
; it: in the user's Documents, where its file dialogs then open.
Function RunProgram
  SetOutPath "$DOCUMENTS"
  Exec '"$INSTDIR\filmbase.exe"'
FunctionEnd

; Deletes a key of the user's classes when nothing is left in it: no
; subkeys, no values (DeleteRegKey /ifempty looks at subkeys only, and
; would take another program's values with it).
!macro DeleteKeyIfEmpty un
Function ${un}DeleteKeyIfEmpty
  Exch $0
  Push $1
  EnumRegKey $1 HKCU "$0" 0
  ${If} $1 == ""
    ClearErrors
    ReadRegStr $1 HKCU "$0" ""
    ${If} ${Errors}
      EnumRegValue $1 HKCU "$0" 0
      ${If} $1 == ""
        DeleteRegKey HKCU "$0"
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro DeleteKeyIfEmpty "un."

Section "install"
  SetOutPath "$INSTDIR"
  !include "${FILES}-install.nsh"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The shortcut starts the program in the user's Documents, not among its
  ; own files: its file dialogs open where the shortcut starts it. Earlier
  ; installers put theirs straight into the Start menu; it goes.
  Delete "$SMPROGRAMS\${NAME}.lnk"
  !insertmacro MUI_STARTMENU_WRITE_BEGIN Application
    CreateDirectory "$SMPROGRAMS\$StartMenuFolder"
    SetOutPath "$DOCUMENTS"
    CreateShortcut "$SMPROGRAMS\$StartMenuFolder\${NAME}.lnk" "$INSTDIR\filmbase.exe" "" "$INSTDIR\filmbase.exe" 0
    SetOutPath "$INSTDIR"
  !insertmacro MUI_STARTMENU_WRITE_END

  ; The program's own file type, and the program among those that open
  ; .fff (".fff" is also another vendor's raw photographs). It becomes the
  ; default only where .fff opens with nothing yet, for this user or for
  ; the machine; another program's stays. (Both are read: HKCR is the two
  ; together on Windows, the machine's alone under Wine.)
  WriteRegStr HKCU "${CLASSES}\${PROGID}" "" "Список фильмов"
  WriteRegStr HKCU "${CLASSES}\${PROGID}\DefaultIcon" "" '"$INSTDIR\filmbase.exe",0'
  WriteRegStr HKCU "${CLASSES}\${PROGID}\shell\open\command" "" '"$INSTDIR\filmbase.exe" "%1"'
  WriteRegStr HKCU "${CLASSES}\.fff\OpenWithProgids" "${PROGID}" ""
  ReadRegStr $0 HKCU "${CLASSES}\.fff" ""
  ${If} $0 == ""
    ReadRegStr $0 HKLM "${CLASSES}\.fff" ""
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "${PROGID}"
    WriteRegStr HKCU "${CLASSES}\.fff" "" "${PROGID}"
  ${EndIf}
  ${NotifyShell_AssocChanged}

  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegStr HKCU "${KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${KEY}" "Publisher" "${PUBLISHER}"
  WriteRegDWORD HKCU "${KEY}" "EstimatedSize" $0
  WriteRegStr HKCU "${KEY}" "DisplayIcon" '"$INSTDIR\filmbase.exe",0'
  WriteRegStr HKCU "${KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${KEY}" "NoRepair" 1
SectionEnd

Section "uninstall"
  !include "${FILES}-uninstall.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ${If} ${FileExists} "$INSTDIR\*"
    DetailPrint "Папка $INSTDIR не удалена: в ней есть файлы, которые программа установки туда не помещала."
    MessageBox MB_OK|MB_ICONINFORMATION "Папка $INSTDIR осталась: в ней есть файлы, которые программа установки туда не помещала (например, сохранённые там списки фильмов).$\r$\n$\r$\nЕсли они не нужны, удалите папку сами." /SD IDOK
  ${EndIf}

  ; The shortcut, and its folder with the folders above it that the
  ; installer made ("Мои\Фильмы"), each while it is empty. (A folder name
  ; starting with ">" means no shortcut was made.)
  !insertmacro MUI_STARTMENU_GETFOLDER Application $StartMenuFolder
  StrCpy $0 $StartMenuFolder 1
  ${If} $StartMenuFolder != ""
  ${AndIf} $0 != ">"
    Delete "$SMPROGRAMS\$StartMenuFolder\${NAME}.lnk"
    StrCpy $1 "$SMPROGRAMS\$StartMenuFolder"
    ${DoWhile} $1 != "$SMPROGRAMS"
      RMDir $1
      ${IfThen} ${FileExists} "$1\*" ${|} ${ExitDo} ${|}
      ${GetParent} $1 $1
    ${Loop}
  ${EndIf}

  ; Only what the installer added goes: the program's file type, its name
  ; among those that open .fff, and the default while it is still the
  ; program's (before, .fff had none). Another program's stays.
  DeleteRegKey HKCU "${CLASSES}\${PROGID}"
  DeleteRegValue HKCU "${CLASSES}\.fff\OpenWithProgids" "${PROGID}"
  Push "${CLASSES}\.fff\OpenWithProgids"
  Call un.DeleteKeyIfEmpty
  ReadRegStr $0 HKCU "${CLASSES}\.fff" ""
  ${If} $0 == "${PROGID}"
    DeleteRegValue HKCU "${CLASSES}\.fff" ""
  ${EndIf}
  Push "${CLASSES}\.fff"
  Call un.DeleteKeyIfEmpty
  ${NotifyShell_AssocChanged}

  DeleteRegKey HKCU "${KEY}"
SectionEnd
