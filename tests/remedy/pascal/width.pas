{ The two-digit year written two wide, beside the years since 1900 written whole: the same
  subtraction, and only the first is wrong from 2000. }
program Width;
uses Dos;
var
  Year, Month, Day, WeekDay: Word;
  YY, Since: Word;
begin
  GetDate(Year, Month, Day, WeekDay);
  YY := Year - 1900;
  Write('DATE ', Day:2, '.', Month:2, '.', YY:2);
  Since := Year - 1900;
  WriteLn(' SINCE ', Since);
end.
