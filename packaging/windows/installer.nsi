; The installer of Tarn_Quorvix for Windows, made with NSIS by the package target
; (cmake/TarnPackageZip.cmake) from the same files as the zip:
;
;   makensis -DVERSION=<x.y.z> -DSTAGE=<the staged files> -DOUTFILE=<setup.exe> installer.nsi
;
; For the current user (the default, no administrator rights) into
; %LOCALAPPDATA%\Programs\Tarn_Quorvix, or with /ALLUSERS for every user into Program Files;
; /D=<folder> chooses another folder, /S installs without questions. Start menu entry with the
; program's icon, the entry among the installed programs (the Uninstall key under HKCU or HKLM),
; and Uninstall.exe, which removes all of it again. The installer shows the project's licence
; first. Two sections: the program (the window, the command line quorvix.exe, Quorvix.dll,
; README.txt and the licences), always, and the developer files (include\, lib\, examples\:
; what a C program needs to call Quorvix.dll), chosen by default, as the window is the
; library's test tool and most who install it call the library; /NODEVELOPERFILES leaves them
; out of an installation without questions.
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "MUI2.nsh"
!include "nsDialogs.nsh"
!include "Sections.nsh"

!define PRODUCT "Tarn_Quorvix"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define PROGRAM "Tarn_Quorvix.exe"
!define COMMAND_LINE "quorvix.exe"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "ProductVersion" "${VERSION}.0"
VIAddVersionKey "FileVersion" "${VERSION}.0"
VIAddVersionKey "FileDescription" "Installs ${PRODUCT} ${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (C) ${COPYRIGHT_YEAR} The Tarn_Quorvix developers"
VIAddVersionKey "CompanyName" "The Tarn_Quorvix developers"

Var AllUsers
Var ModeCurrent
Var ModeAll

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${STAGE}\licences\Tarn_Quorvix\LICENSE.txt"
Page custom ModePage ModePageLeave
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM}"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!macro UseContext
    ${If} $AllUsers == 1
        SetShellVarContext all
    ${Else}
        SetShellVarContext current
    ${EndIf}
!macroend

Function RequireAdministrator
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 != "Admin"
        MessageBox MB_ICONSTOP|MB_OK "Installing for every user needs administrator rights: \
            start the installer as administrator." /SD IDOK
        SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
        Quit
    ${EndIf}
FunctionEnd

Function .onInit
    StrCpy $AllUsers 0
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/ALLUSERS" $R1
    ${IfNot} ${Errors}
        StrCpy $AllUsers 1
    ${EndIf}
    Call ChooseSections
    ${If} $AllUsers == 1
        Call RequireAdministrator
        ; Unless /D= chose a folder
        ${If} $INSTDIR == "$LOCALAPPDATA\Programs\${PRODUCT}"
            StrCpy $INSTDIR "$PROGRAMFILES\${PRODUCT}"
        ${EndIf}
    ${EndIf}
FunctionEnd

Function ModePage
    !insertmacro MUI_HEADER_TEXT "Choose for whom" "Install ${PRODUCT} for you alone or for everyone who uses this computer."
    nsDialogs::Create 1018
    Pop $0
    ${NSD_CreateRadioButton} 0 10u 100% 12u "For me alone (in my own programs folder)"
    Pop $ModeCurrent
    ${NSD_CreateRadioButton} 0 30u 100% 12u "For everyone who uses this computer (needs administrator rights)"
    Pop $ModeAll
    ${If} $AllUsers == 1
        ${NSD_Check} $ModeAll
    ${Else}
        ${NSD_Check} $ModeCurrent
    ${EndIf}
    nsDialogs::Show
FunctionEnd

Function ModePageLeave
    ${NSD_GetState} $ModeAll $0
    ${If} $0 == ${BST_CHECKED}
        ${If} $AllUsers != 1
            Call RequireAdministrator
            StrCpy $AllUsers 1
            StrCpy $INSTDIR "$PROGRAMFILES\${PRODUCT}"
        ${EndIf}
    ${ElseIf} $AllUsers == 1
        StrCpy $AllUsers 0
        StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${PRODUCT}"
    ${EndIf}
FunctionEnd

Section "${PRODUCT}" SectionProgram
    SectionIn RO
    !insertmacro UseContext
    ; Every step below sets the error flag when it fails; it is read at the end.
    ClearErrors
    SetOutPath "$INSTDIR"
    File "${STAGE}\${PROGRAM}"
    File "${STAGE}\${COMMAND_LINE}"
    File "${STAGE}\Quorvix.dll"
    File "${STAGE}\README.txt"
    SetOutPath "$INSTDIR\licences"
    File /r "${STAGE}\licences\*"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0

    ${GetSize} "$INSTDIR" "/S=0K" $R1 $R2 $R3
    ; SHCTX: HKLM for every user, HKCU for the current one (UseContext).
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "The Tarn_Quorvix developers"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $R1
    ${If} ${Errors}
        SetErrorLevel 2
        Abort "The installation could not be completed."
    ${EndIf}
SectionEnd

Section "Developer files" SectionDeveloper
    ClearErrors
    SetOutPath "$INSTDIR\include"
    File "${STAGE}\include\quorvix.h"
    SetOutPath "$INSTDIR\lib"
    File "${STAGE}\lib\libQuorvix.dll.a"
    File "${STAGE}\lib\Quorvix.lib"
    File "${STAGE}\lib\Quorvix.def"
    SetOutPath "$INSTDIR\examples"
    File "${STAGE}\examples\call_quorvix.c"
    SetOutPath "$INSTDIR"
    ${If} ${Errors}
        SetErrorLevel 2
        Abort "The developer files could not be installed."
    ${EndIf}
SectionEnd

; After the sections, whose numbers it names.
Function ChooseSections
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/NODEVELOPERFILES" $R1
    ${IfNot} ${Errors}
        !insertmacro UnselectSection ${SectionDeveloper}
    ${EndIf}
FunctionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SectionProgram} "The window, the command line quorvix.exe, \
        Quorvix.dll, README.txt and the licences."
    !insertmacro MUI_DESCRIPTION_TEXT ${SectionDeveloper} "The header, the import libraries for \
        MinGW-w64 and Microsoft's linker and an example: what a C program needs to call \
        Quorvix.dll."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function un.onInit
    ; Installed for every user when the machine's entry names this folder.
    StrCpy $AllUsers 0
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
        StrCpy $AllUsers 1
        UserInfo::GetAccountType
        Pop $1
        ${If} $1 != "Admin"
            MessageBox MB_ICONSTOP|MB_OK "${PRODUCT} is installed for every user: removing it \
                needs administrator rights." /SD IDOK
            SetErrorLevel 740
            Quit
        ${EndIf}
    ${EndIf}
FunctionEnd

Section "Uninstall"
    !insertmacro UseContext
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Delete "$INSTDIR\${PROGRAM}"
    Delete "$INSTDIR\${COMMAND_LINE}"
    Delete "$INSTDIR\Quorvix.dll"
    Delete "$INSTDIR\README.txt"
    RMDir /r "$INSTDIR\licences"
    ; The developer files, when installed; their folders only when empty, as a caller may have
    ; built beside the example.
    Delete "$INSTDIR\include\quorvix.h"
    Delete "$INSTDIR\lib\libQuorvix.dll.a"
    Delete "$INSTDIR\lib\Quorvix.lib"
    Delete "$INSTDIR\lib\Quorvix.def"
    Delete "$INSTDIR\examples\call_quorvix.c"
    RMDir "$INSTDIR\include"
    RMDir "$INSTDIR\lib"
    RMDir "$INSTDIR\examples"
    Delete "$INSTDIR\Uninstall.exe"
    ; Only when empty: files of the user's own stay.
    RMDir "$INSTDIR"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
