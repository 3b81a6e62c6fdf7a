' sample-dataunit.vbs - looping over the records of a data unit, as consolidation rules do.
'
' Run it with `scripts/qxvhost run samples/sample-dataunit.vbs --entity Germany`: QX.OpenDataUnit
' opens Germany's Sales records of the current period; each DU.GetItem hands one record out
' (its account, ICP and custom labels and its value, printed after the call) and makes it
' the consolidation source cell that the next QX.Con would consolidate. The host cannot
' loop, so each item is read by its number.
Option Explicit

Sub Calculate()
    Set DU = QX.OpenDataUnit("A#Sales")
    DU.GetNumItems
    DU.GetItem 0, "", "", "", "", "", "", 0
    DU.GetItemIDs2 1, 0, 0, 0, 0, 0, 0, 0
End Sub
