' sample-defaulttranslate.vbs - the whole of Germany's data unit translated in one statement.
'
' Run it with `scripts/qxvhost run samples/sample-defaulttranslate.vbs --entity Germany --value USD`
' (add `--period Feb` for the periodic value add of the flows). Balances (assets and
' liabilities) take the first rate, flows (revenues and expenses) the second; a
' custom member that switches the type (Custom2 Opening) turns that round, and the
' other accounts (Units, Price, Headcount) are copied. The third and fourth
' arguments ask for the periodic value add of the flows and of the balances, which
' applies only after the first period of a frequency.
Option Explicit

Sub Translate()
    QX.Round 0.01
    QX.DefaultTranslate 1.088, 1.1, True, False
End Sub
