{ Date code behind more than 32 KB of other code: the year shown as two digits and a count of
  days from the same Year - 1900, the leap rule without 400, where near calls and jumps reach back
  across the first 32 KB. }
program FarCode;
uses Dos;
var
  Work: array[0..15] of Word;
  Year, Month, Day, WeekDay: Word;
  Shown, Since, FebDays: Word;
  Days: LongInt;

procedure Busy;
begin
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
  {$I filler.inc}
end;

begin
  FillChar(Work, SizeOf(Work), 0); { the start-up code leaves memory as DOS gave it }
  Busy;
  GetDate(Year, Month, Day, WeekDay);
  Shown := Year - 1900;
  Write('DATE ', Day, '.', Month, '.');
  if Shown < 10 then
    Write('0');
  Write(Shown);
  Since := Year - 1900;
  Days := LongInt(Since) * 365 + (Since + 3) div 4;
  Write(' DAYS ', Days);
  if (Year mod 4 = 0) and (Year mod 100 <> 0) then
    FebDays := 29
  else
    FebDays := 28;
  WriteLn(' FEB ', FebDays, ' WORK ', Work[3]);
end.
