{ A stored two-digit year expanded for printing. }
program TwoDigit;
uses Dos;
var
  Year, Month, Day, WeekDay: Word;
  Saved: Word;
begin
  GetDate(Year, Month, Day, WeekDay);
  Saved := Year mod 100;
  WriteLn('SAVED ', Saved, ' MEANS ', 1900 + Saved);
end.
