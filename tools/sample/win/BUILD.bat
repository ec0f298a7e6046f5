@echo off
rem Velmora Ravere: builds the game folder (game\) from your own ROM.
rem
rem   BUILD.bat --prepare rom\vlm-rom.nds    the ROM, or a .zip holding it, relative to this folder
rem   BUILD.bat                              takes rom\vlm-rom.nds, rom\vlm-rom.zip or game\data\vlmr.nds
rem
rem Output: one "progress FRACTION STEP" line per step, and "BUILD FAILED: REASON" when the
rem build stops. Exit code 0 when the game is built, 1 when not; build\build.log keeps every
rem step and the reason of a failure. The script waits for a key at the end, like a console
rem window, unless VLMR_NOPAUSE is set (the launcher sets it to 1).
rem
rem This is the project's stand-in build for Windows test runs: tools\build-game.exe checks the
rem ROM, copies it and installs the stand-in game tools\vlmr-game.exe as game\vlmr.exe; nothing
rem is recompiled.
rem Switches for tests:
rem   VLMR_SAMPLE_BUILD_PACE=SECONDS     pause after each step of tools\build-game.exe (default 0.2,
rem                                      0 for none; cmd has no pause shorter than a second)
rem   VLMR_SAMPLE_BUILD_FAIL=REASON      stop half way with "BUILD FAILED: REASON", exit 1
rem   VLMR_SAMPLE_BUILD_NEW_LAUNCHER=1   replace game\vlmr-launcher.exe by a fresh copy of itself
setlocal EnableExtensions DisableDelayedExpansion
cd /d "%~dp0"
set "LOG=build\build.log"
set "code=1"

if not exist "build\*" mkdir build >nul 2>&1
copy /y nul "%LOG%" >nul 2>&1
if errorlevel 1 goto no_log
set "line=Velmora Ravere build in %CD%"
call :log

rem The arguments.
set "rom="
:next_arg
if "%~1"=="" goto args_read
if not "%~1"=="--prepare" goto unknown_arg
set "reason=--prepare needs the ROM path"
if "%~2"=="" goto fail
set "rom=%~2"
shift
shift
goto next_arg
:unknown_arg
set "reason=unknown argument %~1 (use: BUILD.bat --prepare rom\vlm-rom.nds)"
goto fail

rem Without --prepare (a build started by hand or by an update), take the ROM already there.
:args_read
if defined rom set "rom=%rom:/=\%"
for %%c in (rom\vlm-rom.nds rom\vlm-rom.zip game\data\vlmr.nds) do if not defined rom if exist "%%c" if not exist "%%c\*" set "rom=%%c"
set "reason=no ROM: put yours in rom\ as vlm-rom.nds or vlm-rom.zip"
if not defined rom goto fail
set "line=ROM: %rom%"
call :log

set "frac=0.02"
set "text=Checking the build tools (the first time may download some)"
call :step
set "reason=tools\build-game.exe is missing: this folder isn't a whole project"
if not exist "tools\build-game.exe" goto fail
if exist "tools\build-game.exe\*" goto fail

rem The real build installs MSYS2 at this point, once. The stand-in only notes what it builds
rem with, under the same step text, the first time.
if exist "build\tools.txt" goto build
set "frac=0.05"
set "text=Installing the build tools (MSYS2, one time)"
call :step
set "reason=can't write build\tools.txt"
call :write_tools
if errorlevel 1 goto fail

:build
"tools\build-game.exe" "%rom%"
set "code=%errorlevel%"
if "%code%"=="0" goto finish
rem 1: tools\build-game.exe has said why.
if "%code%"=="1" goto finish
set "reason=tools\build-game.exe stopped with exit code %code%"
goto fail

:no_log
set "line=BUILD FAILED: can't write %LOG% in %CD%"
call :say
goto finish

:fail
set "code=1"
set "line=BUILD FAILED: %reason%"
call :say
call :log
goto finish

:finish
if not defined VLMR_NOPAUSE pause
exit /b %code%

rem Uses frac and text.
:step
set "line=progress %frac% %text%"
call :say
set "line=%text%"
call :log
exit /b 0

rem Lines go out through delayed expansion, which writes whatever a path holds as it is.
rem A line written to a file has its one redirection at its end, right after a variable:
rem Wine's cmd mishandles a redirected block and a second redirection (2 to nul), and a
rem digit just before the redirection would be taken for a stream number.
:say
setlocal EnableDelayedExpansion
echo !line!
exit /b 0

:log
set "now=%TIME%"
if "%now:~0,1%"==" " set "now=0%now:~1%"
set "now=%now:~0,8%"
setlocal EnableDelayedExpansion
echo !now! !line!>>"%LOG%"
exit /b 0

:write_tools
setlocal EnableDelayedExpansion
del "build\tools.txt" >nul 2>&1
echo cmd !ComSpec!>"build\tools.txt"
echo build-game !CD!\tools\build-game.exe>>"build\tools.txt"
if not exist "build\tools.txt" exit /b 1
exit /b 0
