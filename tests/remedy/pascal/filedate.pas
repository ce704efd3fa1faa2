{ A file's date stamp: packed as DOS keeps it, then read back two ways. }
program FileDate;
uses Dos;
var
  Year, Month, Day, WeekDay: Word;
  Stamp: DateTime;
  Stamped: LongInt;
  Back: DateTime;
  Old: Word;
begin
  GetDate(Year, Month, Day, WeekDay);
  FillChar(Stamp, SizeOf(Stamp), 0);
  Stamp.Year := Year;
  Stamp.Month := Month;
  Stamp.Day := Day;
  PackTime(Stamp, Stamped);
  UnpackTime(Stamped, Back);
  Old := Word(Stamped shr 25) + 80;
  WriteLn('STAMP ', Back.Year, ' OLD ', Old);
end.
