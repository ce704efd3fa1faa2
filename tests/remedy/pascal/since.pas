{ "Years since 1900" both ways: kept as a count for day arithmetic, turned back into a year. }
program Since;
uses Dos;
var
  Year, Month, Day, WeekDay: Word;
  Since1900, Back: Word;
  Days: LongInt;
begin
  GetDate(Year, Month, Day, WeekDay);
  Since1900 := Year - 1900;
  Days := LongInt(Since1900) * 365 + (Since1900 + 3) div 4;
  Back := 1900 + Since1900;
  WriteLn('SINCE ', Since1900, ' DAYS ', Days, ' YEAR ', Back);
end.
