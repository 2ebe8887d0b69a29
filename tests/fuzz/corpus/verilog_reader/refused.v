module t (a);
 input [3:0] a;
 INVX1 g (.A(a[7]));
 /* open
endmodule
