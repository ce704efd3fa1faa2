{ A two-digit year field checked before it is used. }
program YyCheck;
uses Dos;
var
  Year, Month, Day, WeekDay: Word;
  YY: Word;
begin
  GetDate(Year, Month, Day, WeekDay);
  YY := Year - 1900;
  if YY < 100 then
    WriteLn('YEAR FIELD ', YY, ' OK')
  else
    WriteLn('YEAR FIELD INVALID');
end.
