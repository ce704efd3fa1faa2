{ A report's two-digit year field, filled in a procedure of its own and refused when too wide. }
program Field;
uses Dos;

procedure PrintYearField;
var
  Year, Month, Day, WeekDay: Word;
  YY: Word;
begin
  GetDate(Year, Month, Day, WeekDay);
  YY := Year - 1900;
  if YY > 99 then
    WriteLn('FIELD OVERFLOW')
  else
    WriteLn('FIELD ', YY div 10, YY mod 10);
end;

begin
  PrintYearField;
end.
