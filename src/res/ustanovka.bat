@echo off
rem ZELK: installs zelk.exe, zelk-tray.exe and zelk.com into the user's own
rem program folder (no administrator rights for that), then lets the program
rem finish the rest. Every message comes from the program itself.
setlocal
set "SRC=%~dp0"
set "DST=%LOCALAPPDATA%\Programs\ZELK"
set "MSG=%SRC%zelk.exe"
if not exist "%MSG%" set "MSG=%SRC%zelk-tray.exe"
if not exist "%MSG%" (
  echo zelk.exe / zelk-tray.exe: not found next to ustanovka.bat
  exit /b 1
)
"%MSG%" install-msg start
if not exist "%SRC%zelk.exe" goto fail
if not exist "%SRC%zelk-tray.exe" goto fail
rem Run from the installed folder itself: nothing to copy.
if /i "%SRC%"=="%DST%\" goto copied
if not exist "%DST%\" mkdir "%DST%"
if not exist "%DST%\" goto fail
rem A second run updates in place: the tray running from here lets go of its files first.
"%SRC%zelk.exe" tray-close
if errorlevel 1 exit /b 1
call :put zelk.exe
if errorlevel 1 goto fail
call :put zelk-tray.exe
if errorlevel 1 goto fail
if not exist "%SRC%zelk.com" goto copied
call :put zelk.com
if errorlevel 1 goto fail
:copied
"%DST%\zelk.exe" shortcut
"%DST%\zelk.exe" uninstall-entry
"%DST%\zelk.exe" path-add
if not errorlevel 1 "%DST%\zelk.exe" install-msg path
"%DST%\zelk.exe" install-msg helper
"%DST%\zelk.exe" finish-install
"%DST%\zelk.exe" install-msg done
start "" "%DST%\zelk-tray.exe"
exit /b 0

:fail
"%MSG%" install-msg error
exit /b 1

rem One file into place; a program that has just ended may hold it a moment longer.
rem (Statuses are read with "if errorlevel" alone: some cmd versions run "||" after a success.)
:put
copy /y "%SRC%%~1" "%DST%\%~1" >nul 2>nul
if not errorlevel 1 exit /b 0
ping -n 3 127.0.0.1 >nul
copy /y "%SRC%%~1" "%DST%\%~1" >nul
