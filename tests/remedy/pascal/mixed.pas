{ Several date sites in one program, wrong ones and right ones built from the same instructions:
  a two-digit year shown and a day count from "Year - 1900", today's two-digit year + 1900 and a
  stored birth year + 1900, an expiry check on "years since 1900", the leap rule without 400. }
program Mixed;
uses Dos;
const
  BirthYY: Word = 42;
  ExpiresSince: Word = 105;
var
  Year, Month, Day, WeekDay: Word;
  Shown, Since, Left, Short, Now, Born, FebDays: Word;
  Days: LongInt;
begin
  GetDate(Year, Month, Day, WeekDay);
  Shown := Year - 1900;
  Write('DATE ', Day, '.', Month, '.');
  if Shown < 10 then
    Write('0');
  Write(Shown);
  Since := Year - 1900;
  Days := LongInt(Since) * 365 + (Since + 3) div 4;
  Write(' DAYS ', Days);
  Short := Year mod 100;
  Now := 1900 + Short;
  Born := 1900 + BirthYY;
  Write(' NOW ', Now, ' BORN ', Born);
  Left := Year - 1900;
  if Left > ExpiresSince then
    Write(' EXPIRED')
  else
    Write(' VALID');
  if (Year mod 4 = 0) and (Year mod 100 <> 0) then
    FebDays := 29
  else
    FebDays := 28;
  WriteLn(' FEB ', FebDays);
end.
