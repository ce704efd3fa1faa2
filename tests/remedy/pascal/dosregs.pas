{ The DOS date through MsDos, the year cut to two digits for a fixed-width field. }
program DosRegs;
uses Dos;
var
  R: Registers;
  YY: Word;
begin
  R.AH := $2A;
  MsDos(R);
  YY := R.CX - 1900;
  Write('DOS DATE ', R.DL, '-', R.DH, '-');
  if YY < 10 then
    Write('0');
  WriteLn(YY);
end.
