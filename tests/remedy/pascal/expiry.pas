{ A licence that runs five years from a stored two-digit issue year. }
program Expiry;
uses Dos;
const
  IssuedYY: Word = 97;
var
  Year, Month, Day, WeekDay: Word;
  Expires: Word;
begin
  GetDate(Year, Month, Day, WeekDay);
  Expires := 1900 + IssuedYY + 5;
  if Year > Expires then
    WriteLn('LICENCE EXPIRED ', Expires)
  else
    WriteLn('LICENCE VALID TO ', Expires);
end.
