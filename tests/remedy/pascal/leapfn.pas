{ Today's day of the year, with the leap rule in a function of its own. }
program LeapFn;
uses Dos;
const
  Before: array[1..12] of Word = (0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334);

function IsLeap(Y: Word): Boolean;
begin
  if Y mod 100 = 0 then
    IsLeap := False
  else
    IsLeap := Y mod 4 = 0;
end;

var
  Year, Month, Day, WeekDay: Word;
  DayOfYear: Word;
begin
  GetDate(Year, Month, Day, WeekDay);
  DayOfYear := Before[Month] + Day;
  if (Month > 2) and IsLeap(Year) then
    Inc(DayOfYear);
  if IsLeap(Year) then
    WriteLn('DAY ', DayOfYear, ' OF 366')
  else
    WriteLn('DAY ', DayOfYear, ' OF 365');
end.
