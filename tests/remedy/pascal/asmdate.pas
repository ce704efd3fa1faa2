{ The DOS date read in an asm block, the usual way in programs that avoided the Dos unit. }
program AsmDate;
var
  Year: Word;
  Month, Day: Byte;
  YY: Word;
begin
  asm
    mov ah, 2Ah
    int 21h
    mov Year, cx
    mov Month, dh
    mov Day, dl
  end;
  YY := Year - 1900;
  Write('DATE ', Day, '.', Month, '.');
  if YY < 10 then
    Write('0');
  WriteLn(YY);
end.
