' sample-rules.vbs - a small Calculate routine for the sample application.
'
' Run it with `scripts/qxvhost run samples/sample-rules.vbs` (scripts/run-sample does):
' the host runs it for Actual, 2025, Jan, East in East's own currency and
' prints the cells it wrote afterwards. Every line is a call of QX.
' with literal arguments; the host refuses anything else.
Option Explicit

Sub Calculate()
    ' Two cells the rules write: a new Rent cell and a changed Headcount.
    QX.SetDataWithPOV "W#YTD.A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None", 1500.5, False
    QX.SetDataWithPOV "W#YTD.A#Headcount.I#[ICP None].C1#None.C2#None.C3#None.C4#None", 30, False

    ' An input cell read back.
    QX.GetCell("W#YTD.A#Sales.I#[ICP None].C1#Widgets.C2#None.C3#None.C4#None")

    ' An input cell cleared: it is gone from the table afterwards.
    QX.Clear "W#YTD.A#Units.I#[ICP None].C1#Gadgets.C2#None.C3#None.C4#None"

    ' The current entity, through the entity object.
    QX.Entity.Member
End Sub
