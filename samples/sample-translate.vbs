' sample-translate.vbs - a Translate routine: Germany's January 2025 from EUR into USD.
'
' Run it with `scripts/qxvhost run samples/sample-translate.vbs --entity Germany --value USD`.
' Every statement reads Germany's own cells in its currency total ("EUR Total"),
' which the host fills first, as the server's calculation of the entity does;
' under Translate the rules object writes into the data buffer, which the host
' prints after the routine.
Option Explicit

Sub Translate()
    ' Translated amounts to the cent.
    QX.Round 0.01

    ' The rates: Germany's own average rate wins over the application's 1.090;
    ' there is no closing rate of Germany's own, so the application's 1.088 counts.
    QX.GetRate "A#AvgRate"
    QX.GetRate "A#ClosingRate"
    ' EUR to GBP has no rate of its own: through USD, 1.090 / 1.270.
    QX.GetRate "A#AvgRate.V#GBP"

    ' Flows at the average rate, the balance at the closing rate.
    QX.Trans "A#Sales", "", "A#AvgRate", ""
    QX.Trans "A#COGS", "", "A#AvgRate", ""
    QX.Trans "A#OpEx", "", "A#AvgRate", ""
    QX.Trans "A#Cash", "", "A#ClosingRate", ""
    ' Units and the head count are no amounts: copied.
    QX.Trans "A#Units", "", "1", ""
    QX.Trans "A#Headcount", "", "1", ""
End Sub
