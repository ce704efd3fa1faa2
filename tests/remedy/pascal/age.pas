{ Age from a stored two-digit birth year, in years since 1900. }
program Age;
uses Dos;
const
  BirthYY = 42;
var
  Year, Month, Day, WeekDay: Word;
  Now1900: Integer;
begin
  GetDate(Year, Month, Day, WeekDay);
  Now1900 := Year - 1900;
  WriteLn('BORN ', 1900 + BirthYY, ' AGE ', Now1900 - BirthYY);
end.
