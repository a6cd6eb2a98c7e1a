; The per-user installer of Quilvane for Windows x86-64 (makensis, from
; tools/windows/pack.sh). It installs into the user's own programs folder,
; so the data folder beside the program is writable without administrator
; rights, and adds a Start-menu entry and an uninstaller. Its pages are in
; Chinese, like the board.
;   makensis -DVERSION=0.1.0 -DSOURCE=<folder with the files> -DOUTFILE=<setup.exe>
;            [-DICON=<.ico>] [-DSIDEBAR=<.bmp>] installer.nsi
; Silent use: setup.exe /S [/D=<folder>] (/D= last, unquoted). Exit status 0
; when installed, 2 when it refused (see MoveEarlierData).
; A 64-bit installer for a 64-bit program (and one that Wine's 64-bit
; loader runs, for the package check).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!ifdef SIDEBAR  ; 164 x 314, in place of NSIS's own picture
  !define MUI_WELCOMEFINISHPAGE_BITMAP "${SIDEBAR}"
!endif

!define PRODUCT "Quilvane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
; An earlier install's folder first: installing again upgrades it in place.
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show
; In place of "Nullsoft Install System v3.08" at the foot of every page.
BrandingText "${PRODUCT} ${VERSION}"

!define MUI_DIRECTORYPAGE_TEXT_TOP "$(DirectoryTop)"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\quilvane.exe"
!insertmacro MUI_PAGE_FINISH
!define MUI_UNCONFIRMPAGE_TEXT_TOP "$(UninstallTop)"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

LangString DirectoryTop ${LANG_SIMPCHINESE} \
  "Quilvane 会安装到下面的文件夹，只为当前用户安装，不需要管理员权限。班级和积分保存在这个文件夹里的 data 文件夹中。$\r$\n$\r$\n如果以前装在别的文件夹，这次安装会把 data 一起移过来。"
LangString UninstallTop ${LANG_SIMPCHINESE} \
  "将从下面的文件夹卸载 Quilvane。班级和积分所在的 data 文件夹会保留，以后重新安装到这里还能继续使用。"
LangString DataInBoth ${LANG_SIMPCHINESE} \
  "安装已停止，没有做任何更改。$\r$\n$\r$\nQuilvane 现在的班级和积分在：$\r$\n$0\data$\r$\n但要安装到的文件夹里也已经有一个 data 文件夹：$\r$\n$INSTDIR\data$\r$\n$\r$\n为了不让两份数据混在一起，请安装到原来的文件夹 $0，或者先把其中一个 data 文件夹移走（例如作为备份）。"
LangString DataNotMoved ${LANG_SIMPCHINESE} \
  "安装已停止，没有做任何更改。$\r$\n$\r$\n无法把班级和积分从$\r$\n$0\data$\r$\n移到$\r$\n$INSTDIR\data$\r$\n$\r$\nQuilvane 可能正在运行，或者某个文件正被别的程序打开。请关闭 Quilvane 后再安装一次，或者安装到原来的文件夹 $0。"

; The program keeps its data in data\ beside itself. Installing into another
; folder than the earlier install's moves that data\ along with the program,
; as moving a program to another folder would: the Start-menu entry, the
; uninstaller and the data stay together, and nothing is left behind. Where
; the new folder has a data\ of its own, the installer cannot know which one
; the teacher means, and where the data cannot be moved whole (the program is
; running), it stops before changing anything and says so.
Function MoveEarlierData
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  StrCmp $0 "" done
  StrCmp $0 $INSTDIR done  ; the same folder (StrCmp ignores case): an upgrade in place
  IfFileExists "$0\data\*.*" 0 done
  IfFileExists "$INSTDIR\data\*.*" 0 move
    MessageBox MB_OK|MB_ICONSTOP "$(DataInBoth)" /SD IDOK
    Abort
  move:
  CreateDirectory "$INSTDIR"
  ClearErrors
  Rename "$0\data" "$INSTDIR\data"
  IfErrors 0 moved
    ; Another drive: copy it whole, then remove the earlier copy.
    ClearErrors
    CreateDirectory "$INSTDIR\data"
    CopyFiles /SILENT "$0\data\*.*" "$INSTDIR\data"
    IfErrors 0 copied
      RMDir /r "$INSTDIR\data"
      RMDir "$INSTDIR"
      MessageBox MB_OK|MB_ICONSTOP "$(DataNotMoved)" /SD IDOK
      Abort
    copied:
    RMDir /r "$0\data"
  moved:
  DetailPrint "data: $0\data -> $INSTDIR\data"
  done:
FunctionEnd

; The earlier install's own files, once the program stands in its new folder.
Function RemoveEarlierProgram
  StrCmp $0 "" done
  StrCmp $0 $INSTDIR done
  Delete "$0\quilvane.exe"
  Delete "$0\WebView2Loader.dll"
  Delete "$0\README.txt"
  Delete "$0\WebView2Loader-LICENSE.txt"
  Delete "$0\uninstall.exe"
  RMDir "$0"  ; only when nothing else is left in it
  done:
FunctionEnd

Section "Quilvane"
  SetShellVarContext current
  Call MoveEarlierData
  SetOutPath "$INSTDIR"
  File "${SOURCE}\quilvane.exe"
  File "${SOURCE}\WebView2Loader.dll"
  File "${SOURCE}\README.txt"
  File "${SOURCE}\WebView2Loader-LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  Call RemoveEarlierProgram
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\quilvane.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quilvane.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  ; The program's own files in KiB, as "Apps" shows it; data\ is the teacher's, not counted.
  ${GetSize} "$INSTDIR" "/S=0K /G=0" $1 $2 $3
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The classes and points in data\ are the teacher's: the uninstaller removes
; the program's own files and leaves data\ (and so the folder) in place.
; A file still held by a process that is ending (the uninstaller that started
; this copy of itself, a program window closing) cannot be deleted yet; on a
; slow machine that takes a while, so each program file is tried for up to 6 s.
!macro DeleteWhenFree file
  Delete "${file}"
  ${For} $R1 1 30
    ${IfNot} ${FileExists} "${file}"
      ${Break}
    ${EndIf}
    Sleep 200
    Delete "${file}"
  ${Next}
!macroend

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  !insertmacro DeleteWhenFree "$INSTDIR\quilvane.exe"
  !insertmacro DeleteWhenFree "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\WebView2Loader-LICENSE.txt"
  !insertmacro DeleteWhenFree "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
