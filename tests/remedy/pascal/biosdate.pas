{ The date from the BIOS clock, century taken as 19 for clocks that keep none. }
program BiosDate;
uses Dos;
var
  R: Registers;
  Century, YY: Byte;

function FromBcd(B: Byte): Byte;
begin
  FromBcd := (B shr 4) * 10 + (B and $0F);
end;

begin
  R.AH := $04;
  Intr($1A, R);
  R.CH := $19;
  Century := FromBcd(R.CH);
  YY := FromBcd(R.CL);
  WriteLn('CLOCK ', Century * 100 + YY);
end.
