{ The century written as text before the two-digit year. }
program Prefix;
uses Dos;
var
  Year, Month, Day, WeekDay: Word;
  YY: Word;
  Text: string[8];
begin
  GetDate(Year, Month, Day, WeekDay);
  YY := Year - 1900;
  Str(YY, Text);
  WriteLn('YEAR 19' + Text);
end.
