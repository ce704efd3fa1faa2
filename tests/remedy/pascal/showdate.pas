{ The date line of a report header: month/day/year with the year as "years since 1900". }
program ShowDate;
uses Dos;
var
  Year, Month, Day, WeekDay: Word;
  YY: Integer;
begin
  GetDate(Year, Month, Day, WeekDay);
  YY := Year - 1900;
  Write('TODAY ', Month, '/', Day, '/');
  if YY < 10 then
    Write('0');
  WriteLn(YY);
end.
