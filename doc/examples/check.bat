@echo off
rem Shifts ship.3do into ship-moved.3do and says whether it may be used:
rem the status of a failed copy is -1, which "if errorlevel 1" does not see,
rem and a message with status 0 (a file that cannot be opened) is a failure too.
trimshift ship.3do ship-moved.3do 10 0 -0.5 > ship-moved.txt 2> trimshift-errors.txt
if %errorlevel% neq 0 goto failed
for %%F in (trimshift-errors.txt) do if %%~zF neq 0 goto failed
echo ship-moved.3do is complete
exit /b 0
:failed
type trimshift-errors.txt
echo ship-moved.3do is not to be used
exit /b 1
