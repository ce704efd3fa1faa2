{ Days in February with the leap rule written inline, without the 400-year exception. }
program LeapIn;
uses Dos;
var
  Year, Month, Day, WeekDay: Word;
  FebDays: Word;
begin
  GetDate(Year, Month, Day, WeekDay);
  if (Year mod 4 = 0) and (Year mod 100 <> 0) then
    FebDays := 29
  else
    FebDays := 28;
  WriteLn('FEBRUARY ', Year, ' HAS ', FebDays, ' DAYS');
end.
