' sample-arithmetic.vbs - arithmetic expression statements for the sample application.
'
' `scripts/qxvhost run samples/sample-arithmetic.vbs` runs Sub Calculate for Actual,
' 2025, Jan, East in East's own currency and prints the cells it writes
' afterwards (scripts/run-sample does). Each statement combines whole
' slices of the data unit: one cell per product where the destination leaves
' the products open.
Option Explicit

Sub Calculate()
    ' Gross margin per product: sales less the cost of sales.
    QX.Exp "A#Forecast = A#Sales - A#COGS"

    ' Units at the Widgets price, less sales: the one price applies to every product.
    QX.Exp "A#SalesVariance = A#Units * A#Price.C1#Widgets - A#Sales"

    ' Average Widgets sales of the group's base entities, each in its own currency:
    ' two embedded functions, evaluated before the statement.
    QX.Exp "A#SalesPerEntity.I#[ICP None].C1#None.C2#None.C3#None.C4#None = QX.Entity.SumFromBase(""A#Sales.C1#Widgets.V#<Entity Currency>"", ""Group"") / QX.Entity.NumBase(""Group"")"

    ' Rent by headcount, and a constant expression.
    QX.Exp "A#Rent.I#[ICP None].C1#None.C2#None.C3#None.C4#None = A#Headcount * 60"
    QX.Exp "A#RentAlloc.I#[ICP None].C1#None.C2#None.C3#None.C4#None = (1500.5 - 0.5) * 2 / 3"
End Sub
