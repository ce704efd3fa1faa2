{ Sort keys YYMMDD: today's entry among records kept since 1997. }
program YyMmDd;
uses Dos;
const
  Count = 4;
  Kept: array[1..Count - 1] of LongInt = (971103, 990615, 981224);
var
  Year, Month, Day, WeekDay: Word;
  Keys: array[1..Count] of LongInt;
  I, J: Integer;
  Swap: LongInt;
begin
  GetDate(Year, Month, Day, WeekDay);
  for I := 1 to Count - 1 do
    Keys[I] := Kept[I];
  Keys[Count] := LongInt(Year mod 100) * 10000 + Month * 100 + Day;
  for I := 1 to Count - 1 do
    for J := I + 1 to Count do
      if Keys[J] < Keys[I] then
      begin
        Swap := Keys[I];
        Keys[I] := Keys[J];
        Keys[J] := Swap;
      end;
  Write('LAST');
  for I := 1 to Count do
  begin
    Write(' ');
    if Keys[I] < 100000 then
      Write('0');
    if Keys[I] < 10000 then
      Write('0');
    if Keys[I] < 1000 then
      Write('0');
    Write(Keys[I]);
  end;
  WriteLn;
end.
